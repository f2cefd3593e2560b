#include "EventLog.h"

void EventLog::OnHostEvent(const VORHostEvent& event) {
  _entries.push_back(Entry{event.kind, event.commandId, event.subject, event.detail});
}

void EventLog::Clear() {
  _entries.clear();
}

int EventLog::Contains(VORHostEventKind kind, const std::string& text) const {
  for (const Entry& entry : _entries) {
    if (entry.kind == kind && TextOf(entry).find(text) != std::string::npos) return 1;
  }
  return 0;
}

int EventLog::Size() const {
  return static_cast<int>(_entries.size());
}

std::string EventLog::TextOf(const Entry& entry) {
  return entry.detail.empty() ? entry.subject : entry.subject + ": " + entry.detail;
}
