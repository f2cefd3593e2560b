/*
 * Copies each event the host sends into a list in arrival order, which tests then count by kind
 * and subject or print when a check fails.
 */
#include "RelEventLog.h"

namespace reliability {

RelEventLog::RelEventLog() {
  VOREventStream::AddListener(this);
}

RelEventLog::~RelEventLog() {
  VOREventStream::RemoveListener(this);
}

void RelEventLog::OnHostEvent(const VORHostEvent& event) {
  _entries.push_back({event.kind, event.commandId, event.subject, event.detail});
}

int RelEventLog::Count(VORHostEventKind kind, const std::string& subject) const {
  int n = 0;
  for (const Entry& e : _entries) {
    if (e.kind == kind && e.subject == subject) ++n;
  }
  return n;
}

std::string RelEventLog::Dump() const {
  std::string text;
  for (const Entry& e : _entries) {
    text += VOREventStream::KindName(e.kind);
    text += " [" + std::to_string(e.commandId) + "] " + e.subject;
    // A detail is optional: command 7 on Alpha without one ends after "[7] Alpha", with no
    // trailing colon.
    if (!e.detail.empty()) text += " : " + e.detail;
    text += "\n";
  }
  return text;
}

}  // namespace reliability
