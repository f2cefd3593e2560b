/*
 * Turns what happens in a session into transcript lines, as plain text or as one JSON object a
 * line. Input stores the current line number, and the events, expectations and notes that follow
 * carry it in their JSON. Writes to the transcript end in Flushed, which keeps the first failure
 * until WriteFailed is asked for it. In JSON the strings pass through Quoted, so that a line stays
 * one valid object.
 */
#include "TranscriptPrinter.h"

#include <cerrno>
#include <cstring>

#include "SessionWords.h"

TranscriptPrinter::TranscriptPrinter(Format format, std::FILE* out)
    : _format(format), _out(out), _line(0), _writeErrno(0) {}

void TranscriptPrinter::Input(int line, const std::string& source, bool echoInput) {
  _line = line;
  if (_format == Jsonl) {
    std::fprintf(_out, "{\"line\":%d,\"input\":%s}\n", line, Quoted(source).c_str());
  } else if (echoInput) {
    std::fprintf(_out, "%d> %s\n", line, source.c_str());
  }
  Flushed();
}

// In text the empty parts drop out: kind K with subject box, detail moved and command 7 gives 'K
// box: moved [#7]' after the indent, and command 0 adds no suffix. JSON keeps the same keys on
// each event line.
void TranscriptPrinter::OnHostEvent(const VORHostEvent& event) {
  const char* kind = VOREventStream::KindName(event.kind);
  if (_format == Jsonl) {
    std::fprintf(_out, "{\"line\":%d,\"event\":%s,\"command\":%ld,\"subject\":%s,\"detail\":%s}\n",
                 _line, Quoted(kind).c_str(), event.commandId, Quoted(event.subject).c_str(),
                 Quoted(event.detail).c_str());
  } else {
    std::string text = std::string("   ") + kind;
    if (event.subject[0]) text += std::string(" ") + event.subject;
    if (event.detail[0]) text += std::string(": ") + event.detail;
    if (event.commandId) text += " [#" + std::to_string(event.commandId) + "]";
    std::fprintf(_out, "%s\n", Printable(text, false).c_str());
  }
  Flushed();
}

// JSON carries found in both cases; text shows it only when the expectation was not met.
void TranscriptPrinter::Expectation(const std::string& what, bool met, const std::string& found) {
  if (_format == Jsonl) {
    std::fprintf(_out, "{\"line\":%d,\"expect\":%s,\"met\":%s,\"found\":%s}\n", _line,
                 Quoted(what).c_str(), met ? "true" : "false", Quoted(found).c_str());
  } else if (met) {
    std::fprintf(_out, "   ok: %s\n", Printable(what, false).c_str());
  } else {
    std::fprintf(_out, "   NOT MET: %s (found %s)\n", Printable(what, false).c_str(),
                 Printable(found, false).c_str());
  }
  Flushed();
}

void TranscriptPrinter::Note(const std::string& text) {
  if (_format == Jsonl) {
    std::fprintf(_out, "{\"line\":%d,\"note\":%s}\n", _line, Quoted(text).c_str());
  } else {
    std::fprintf(_out, "%s\n", Printable(text, true).c_str());
  }
  Flushed();
}

// A line of 0 or less means no position, and none is printed. The number comes from the caller,
// not from the _line that Input stored.
void TranscriptPrinter::Error(const std::string& where, int line, int column,
                              const std::string& message) {
  if (_format == Jsonl) {
    if (line > 0) {
      std::fprintf(_out, "{\"line\":%d,\"column\":%d,\"error\":%s}\n", line, column,
                   Quoted(message).c_str());
    } else {
      std::fprintf(_out, "{\"error\":%s}\n", Quoted(message).c_str());
    }
    Flushed();
  }
  // Errors always reach the error stream too, where a caller of a tool looks for them.
  std::string place = where;
  if (line > 0) place += ":" + std::to_string(line) + ":" + std::to_string(column);
  std::fprintf(stderr, "%s: %s\n", Printable(place, false).c_str(),
               Printable(message, false).c_str());
  std::fflush(stderr);
}

void TranscriptPrinter::Error(const std::string& where, const std::string& message) {
  Error(where, 0, 0, message);
}

bool TranscriptPrinter::WriteFailed(std::string* error) const {
  if (_writeErrno && error) *error = std::strerror(_writeErrno);
  return _writeErrno != 0;
}

void TranscriptPrinter::Flushed() {
  // stdio keeps the first failure in the stream's error flag; errno tells why.
  if (std::fflush(_out) != 0 || std::ferror(_out)) {
    // The stream's error flag stays set on later calls, when errno may tell of something else, so
    // only the first value is kept. EIO stands in for an errno of 0, because WriteFailed reads 0
    // as no failure.
    if (!_writeErrno) _writeErrno = errno ? errno : EIO;
  }
}

std::string TranscriptPrinter::Printable(const std::string& text, bool keepLineBreaks) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // 0 marks a byte that starts no well-formed sequence; it is escaped alone and the next byte is
    // tried afresh. C2 85 is well-formed but a control: C2 is escaped first, then 85 as a stray
    // byte, giving \xc2\x85.
    std::size_t length = c >= 0x80 ? SessionWords::Utf8Length(text, i) : 1;
    // U+0080..U+009F are controls too: some terminals act on them.
    bool c1 = c == 0xc2 && length == 2 && static_cast<unsigned char>(text[i + 1]) < 0xa0;
    if ((c >= 0x20 && c != 0x7f && length > 0 && !c1) || c == '\t' ||
        (c == '\n' && keepLineBreaks)) {
      out.append(text, i, length);
      // The loop's own ++i adds the last step: a three-byte sequence moves i by 2 here.
      i += length - 1;
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string TranscriptPrinter::Quoted(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (std::size_t length = SessionWords::Utf8Length(text, i)) {
      out.append(text, i, length);
      i += length - 1;
    } else {
      // A byte that is not UTF-8 would make the line invalid JSON, whatever a module reports.
      out += "\\ufffd";
    }
  }
  return out + "\"";
}
