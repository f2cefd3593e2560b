#include "SessionJournal.h"

#include <sstream>

void SessionJournal::AddSetUp(const std::string& line) {
  _lines.push_back(line);
}

void SessionJournal::Begin() {
  _recording = true;
  _events.clear();
  _seen.clear();
}

void SessionJournal::OnHostEvent(const VORHostEvent& event) {
  if (!_recording) return;
  std::string text = event.detail[0] ? std::string(event.subject) + ": " + event.detail
                                     : std::string(event.subject);
  std::string line;
  switch (event.kind) {
    case VORHostEvent_PathAccepted:
    case VORHostEvent_PathRefused:
    case VORHostEvent_TransitionFired:
      line = std::string("expect event ") + VOREventStream::KindName(event.kind);
      break;
    case VORHostEvent_Report:
      // Reports are checked by their detail, which is what a module says.
      line = "expect report";
      text = event.detail;
      break;
    default:
      return;
  }
  std::string words = ExpectableText(text);
  if (!words.empty()) line += " " + words;
  // Once each, in the order met: a select of 10^4 paths must not compare each with the others.
  if (_seen.insert(line).second) _events.push_back(line);
}

void SessionJournal::End(const std::string& source, bool unmet, const std::string& state) {
  _recording = false;
  if (unmet) {
    _lines.push_back("# did not hold when it ran: " + source);
    return;
  }
  _lines.push_back(source);
  for (const std::string& line : _events) _lines.push_back("  " + line);
  std::istringstream lines(state);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) _lines.push_back("  " + line);
  _events.clear();
  _seen.clear();
}

std::string SessionJournal::Script(const std::string& header) const {
  std::string script = header;
  for (const std::string& line : _lines) script += line + "\n";
  return script;
}

std::string SessionJournal::ExpectableText(const std::string& text) {
  std::string kept;
  std::string::size_type i = 0;
  while (i < text.size()) {
    std::string::size_type end = text.find_first_of(" \t\r\n", i);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(i, end - i);
    if (word.empty() || word[0] == '#') break;
    kept += (kept.empty() ? "" : " ") + word;
    // A word may only be followed by one blank for the joined words to be found in text.
    if (end == text.size() || text[end] != ' ' || end + 1 >= text.size() || text[end + 1] == ' ' ||
        text[end + 1] == '\t' || text[end + 1] == '\n' || text[end + 1] == '\r')
      break;
    i = end + 1;
  }
  return kept;
}

void SessionJournal::Discard() {
  _recording = false;
  _events.clear();
  _seen.clear();
}
