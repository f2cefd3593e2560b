#include "SessionJournal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "JournalSnapshot.h"

namespace {

// Lines are held in blocks of about this size: what a snapshot copies of the newest.
const std::size_t kBlockBytes = 64u << 10;

std::string TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder && *folder ? folder : "/tmp";
}

}  // namespace

SessionJournal::SessionJournal(std::size_t heldBytes, std::size_t maxHeldBytes)
    : _heldLimit(heldBytes), _maxHeld(maxHeldBytes) {}

SessionJournal::~SessionJournal() {}

void SessionJournal::Add(const std::string& line) {
  if (_lost && _heldBytes <= _maxHeld / 2) {
    // Lines were let go before this one, until the file took what memory held: the script says
    // so where they were.
    const std::string lost = LostLines();
    _lost = 0;
    Add(lost);
  }
  ++_lineCount;
  if (_lost || _heldBytes + line.size() + 1 > _maxHeld) {
    // The file cannot be written and memory holds what it may: this line is let go, and the
    // file tried again now and then.
    if (!_lost++) {
      _lostFrom = _lineCount;
      _failures += "the session's journal lets lines go from line " + std::to_string(_lineCount) +
                   " (" + _why + "): a download says where and how many\n";
    }
    if (_lost % 10000 == 0) Spill();
    return;
  }
  _open += line;
  _open += '\n';
  _heldBytes += line.size() + 1;
  if (_open.size() >= kBlockBytes) Seal();
  if (_heldBytes >= _heldLimit && _heldBytes >= _retryAt) Spill();
}

void SessionJournal::Seal() {
  if (_open.empty()) return;
  _sealed.push_back(std::make_shared<const std::string>(std::move(_open)));
  _open = std::string();
}

bool SessionJournal::Spill() {
  const std::string folder = TemporaryFolder();
  if (!_file) {
    std::string name = folder + "/vorhost-journal-XXXXXX";
    const int fd = mkostemp(&name[0], O_CLOEXEC);
    if (fd < 0) {
      _why = "no file can be made in " + folder + ": " + std::strerror(errno);
    } else {
      unlink(name.c_str());
      _file = std::shared_ptr<const int>(new int(fd), [](const int* file) {
        close(*file);
        delete file;
      });
      _fileBytes = 0;
    }
  }
  Seal();
  std::uint64_t at = _fileBytes;
  for (std::size_t i = 0; _file && i < _sealed.size(); ++i) {
    const std::string& block = *_sealed[i];
    for (std::size_t done = 0; done < block.size();) {
      const ssize_t n =
          pwrite(*_file, block.data() + done, block.size() - done, static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        _why = "its file in " + folder + " cannot be written: " +
               (n < 0 ? std::strerror(errno) : "nothing was written");
        // What was written of these lines is taken back: the file holds whole lines only.
        if (ftruncate(*_file, static_cast<off_t>(_fileBytes)) != 0)
          _why += std::string(", nor cut back: ") + std::strerror(errno);
        at = _fileBytes;
        i = _sealed.size();
        break;
      }
      done += static_cast<std::size_t>(n);
      at += static_cast<std::uint64_t>(n);
    }
  }
  if (!_file || at == _fileBytes) {
    // Held in memory; tried again when as much again has come.
    if (_retryAt == 0)
      _failures += "the session's journal holds its lines in memory (" + _why + ")\n";
    _retryAt = _heldBytes + _heldLimit;
    return false;
  }
  if (_retryAt) _failures += "the session's journal writes its file again\n";
  _fileBytes = at;
  _sealed.clear();
  _heldBytes = 0;
  _retryAt = 0;
  return true;
}

std::string SessionJournal::LostLines() const {
  if (!_lost) return "";
  return "# " + std::to_string(_lost) + " lines of the session from line " +
         std::to_string(_lostFrom) + " were let go here (" + _why +
         "): what follows may not replay";
}

std::string SessionJournal::TakeFailures() {
  std::string told;
  told.swap(_failures);
  if (!told.empty()) told.pop_back();
  return told;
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
  std::string script;
  std::string error;
  if (!Snapshot(header, std::string())->ReadAll(&script, &error))
    script += "# the rest of the session could not be read: " + error + "\n";
  return script;
}

std::shared_ptr<JournalSnapshot> SessionJournal::Snapshot(const std::string& header,
                                                          const std::string& folder) const {
  JournalSnapshot::Blocks blocks = _sealed;
  if (!_open.empty()) blocks.push_back(std::make_shared<const std::string>(_open));
  const std::string lost = LostLines();
  if (!lost.empty()) blocks.push_back(std::make_shared<const std::string>(lost + "\n"));
  return std::make_shared<JournalSnapshot>(header, _file, _fileBytes, std::move(blocks), folder);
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
  _sealed.clear();
  _open = std::string();
  _heldBytes = 0;
  // Snapshots being read keep the file they read; the journal begins another.
  _file.reset();
  _fileBytes = 0;
  _retryAt = 0;
  _lost = 0;
  _lineCount = 0;
}
