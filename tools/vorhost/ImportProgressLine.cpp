#include "ImportProgressLine.h"

#include <cstring>

namespace {

const double kQuietSeconds = 1.0;      // a read quicker than this shows nothing
const double kTerminalSeconds = 0.2;   // between two rewrites of the terminal's line
const double kLogSeconds = 10.0;       // between two plain lines of one phase
const char kClearLine[] = "\r\033[K";  // back to the line's start, and erase it

// Characters of UTF-8 text (a lead byte each).
size_t Characters(const std::string& text) {
  size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

// The last count characters of UTF-8 text.
std::string LastCharacters(const std::string& text, size_t count) {
  size_t at = text.size();
  for (size_t kept = 0; at > 0 && kept < count;) {
    --at;
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) ++kept;
  }
  return text.substr(at);
}

}  // namespace

ImportProgressLine::ImportProgressLine(const std::string& file, std::FILE* out, bool terminal,
                                       int columns)
    : _file(file),
      _out(out),
      _terminal(terminal),
      _columns(columns),
      _start(std::chrono::steady_clock::now()) {}

double ImportProgressLine::Now() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - _start).count();
}

void ImportProgressLine::Report(void* context, double done, const char* phase) {
  ImportProgressLine* self = static_cast<ImportProgressLine*>(context);
  self->ReportAt(self->Now(), done, phase);
}

std::string ImportProgressLine::Text(double seconds, double done) const {
  if (done < 0.0) done = 0.0;
  if (done > 1.0) done = 1.0;
  const double inPhase = seconds - _phaseStart;
  char estimate[64] = "";
  // Once the phase has run a while: what is left of it at the pace so far.
  if (done > 0.02 && done < 1.0 && inPhase > 1.0)
    std::snprintf(estimate, sizeof estimate, "about %.0f s left in it, ",
                  inPhase * (1.0 - done) / done);
  char text[128];
  std::snprintf(text, sizeof text, ": %s %d%% (%s%.0f s so far)", _phase.c_str(),
                static_cast<int>(done * 100.0), estimate, seconds);
  const std::string head = "vorhost: importing ";
  std::string file = _file;
  // At a terminal, one column short of its width (a full row would wrap the cursor).
  const size_t width = _terminal && _columns > 0 ? static_cast<size_t>(_columns) - 1 : 0;
  const size_t length = Characters(head) + Characters(file) + Characters(text);
  if (width > 0 && length > width) {
    const size_t over = length - width;
    const size_t fileCharacters = Characters(file);
    file = fileCharacters > over + 3 ? "..." + LastCharacters(file, fileCharacters - over - 3)
                                     : "...";
  }
  return head + file + text;
}

void ImportProgressLine::ReportAt(double seconds, double done, const char* phase) {
  if (!_out || !phase) return;
  const bool newPhase = _phase != phase;
  if (newPhase) {
    _phase = phase;
    _phaseStart = seconds;
  }
  if (seconds < kQuietSeconds) return;
  const double since = _lastShown < 0 ? 1e9 : seconds - _lastShown;
  if (_terminal) {
    if (since < kTerminalSeconds - 1e-6 && !newPhase) return;
    std::fprintf(_out, "%s%s", kClearLine, Text(seconds, done).c_str());
    _pending = true;
  } else {
    if (since < kLogSeconds - 1e-6 && !newPhase) return;
    std::fprintf(_out, "%s\n", Text(seconds, done).c_str());
  }
  std::fflush(_out);
  _lastShown = seconds;
}

void ImportProgressLine::Finish(bool succeeded) {
  FinishAt(Now(), succeeded);
}

void ImportProgressLine::FinishAt(double seconds, bool succeeded) {
  if (!_out || _lastShown < 0) return;
  if (_pending) std::fputs(kClearLine, _out);
  _pending = false;
  // A failed read is followed by its error.
  if (succeeded) std::fprintf(_out, "vorhost: imported %s in %.1f s\n", _file.c_str(), seconds);
  std::fflush(_out);
}
