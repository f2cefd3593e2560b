#include "SessionJournal.h"

#include <sstream>

namespace {

// Lines held in memory before they go to the file.
const std::size_t kHeldBytes = 4u << 20;

}  // namespace

SessionJournal::~SessionJournal() {
  if (_spilled) std::fclose(_spilled);
}

void SessionJournal::Add(const std::string& line) {
  _held += line;
  _held += '\n';
  ++_lineCount;
  if (_held.size() < kHeldBytes) return;
  if (!_spilled) _spilled = std::tmpfile();
  // Without a file (none can be made), the lines stay in memory: nothing of the session is lost.
  if (_spilled && std::fwrite(_held.data(), 1, _held.size(), _spilled) == _held.size()) {
    _held.clear();
    _held.shrink_to_fit();
  }
}

void SessionJournal::AddSetUp(const std::string& line) {
  Add(line);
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
    Add("# did not hold when it ran: " + source);
    return;
  }
  Add(source);
  for (const std::string& line : _events) Add("  " + line);
  std::istringstream lines(state);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) Add("  " + line);
  _events.clear();
  _seen.clear();
}

std::string SessionJournal::Script(const std::string& header) const {
  std::string script = header;
  if (_spilled) {
    const long end = std::ftell(_spilled);
    if (end > 0) {
      const std::size_t at = script.size();
      script.resize(at + static_cast<std::size_t>(end));
      std::rewind(_spilled);
      const std::size_t read = std::fread(&script[at], 1, static_cast<std::size_t>(end), _spilled);
      script.resize(at + read);
      std::fseek(_spilled, 0, SEEK_END);
    }
  }
  return script + _held;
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

void SessionJournal::Clear() {
  Discard();
  _held.clear();
  _held.shrink_to_fit();
  if (_spilled) std::fclose(_spilled);
  _spilled = nullptr;
  _lineCount = 0;
}
