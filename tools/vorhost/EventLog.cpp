/*
 * Keeps host events in order of arrival within a byte budget, dropping the oldest first, so
 * Contains, Newest and Size answer only for the entries still held.
 */
#include "EventLog.h"

void EventLog::OnHostEvent(const VORHostEvent& event) {
  _entries.push_back(Entry{event.kind, event.commandId, event.subject, event.detail});
  // Measured on the stored entry, so that dropping it later subtracts the same string capacities
  // as were added.
  _bytes += BytesOf(_entries.back());
  // The newest entry stays even when it alone exceeds the budget.
  while (_bytes > _maxBytes && _entries.size() > 1) {
    _bytes -= BytesOf(_entries.front());
    _entries.pop_front();
    ++_dropped;
  }
}

void EventLog::Clear() {
  _entries.clear();
  _bytes = 0;
  _dropped = 0;
}

std::size_t EventLog::BytesOf(const Entry& entry) {
  return sizeof entry + entry.subject.capacity() + entry.detail.capacity();
}

int EventLog::Contains(VORHostEventKind kind, const std::string& text) const {
  for (const Entry& entry : _entries) {
    if (entry.kind == kind && TextOf(entry).find(text) != std::string::npos) return 1;
  }
  return 0;
}

// *count covers every held match, the texts only the last ones: five matches with most 2 give a
// count of 5 and two texts, older first.
std::deque<std::string> EventLog::Newest(VORHostEventKind kind, std::size_t most,
                                         long* count) const {
  std::deque<std::string> texts;
  *count = 0;
  for (const Entry& entry : _entries) {
    if (entry.kind != kind) continue;
    ++*count;
    texts.push_back(TextOf(entry));
    if (texts.size() > most) texts.pop_front();
  }
  return texts;
}

int EventLog::Size() const {
  return static_cast<int>(_entries.size());
}

std::string EventLog::TextOf(const Entry& entry) {
  return entry.detail.empty() ? entry.subject : entry.subject + ": " + entry.detail;
}
