#include "TranscriptPrinter.h"

TranscriptPrinter::TranscriptPrinter(Format format, std::FILE* out)
    : _format(format), _out(out), _line(0) {}

void TranscriptPrinter::Input(int line, const std::string& source, bool echoInput) {
  _line = line;
  if (_format == Jsonl) {
    std::fprintf(_out, "{\"line\":%d,\"input\":%s}\n", line, Quoted(source).c_str());
  } else if (echoInput) {
    std::fprintf(_out, "%d> %s\n", line, source.c_str());
  }
  std::fflush(_out);
}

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
    std::fprintf(_out, "%s\n", text.c_str());
  }
  std::fflush(_out);
}

void TranscriptPrinter::Expectation(const std::string& what, bool met, const std::string& found) {
  if (_format == Jsonl) {
    std::fprintf(_out, "{\"line\":%d,\"expect\":%s,\"met\":%s,\"found\":%s}\n", _line,
                 Quoted(what).c_str(), met ? "true" : "false", Quoted(found).c_str());
  } else if (met) {
    std::fprintf(_out, "   ok: %s\n", what.c_str());
  } else {
    std::fprintf(_out, "   NOT MET: %s (found %s)\n", what.c_str(), found.c_str());
  }
  std::fflush(_out);
}

void TranscriptPrinter::Note(const std::string& text) {
  if (_format == Jsonl) {
    std::fprintf(_out, "{\"line\":%d,\"note\":%s}\n", _line, Quoted(text).c_str());
  } else {
    std::fprintf(_out, "%s\n", text.c_str());
  }
  std::fflush(_out);
}

void TranscriptPrinter::Error(const std::string& where, const std::string& message) {
  if (_format == Jsonl) {
    std::fprintf(_out, "{\"line\":%d,\"error\":%s}\n", _line, Quoted(message).c_str());
    std::fflush(_out);
  }
  // Errors always reach the error stream too, where a caller of a tool looks for them.
  std::fprintf(stderr, "%s: %s\n", where.c_str(), message.c_str());
  std::fflush(stderr);
}

std::string TranscriptPrinter::Quoted(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c >= 0x7f) {
      // Non-ASCII bytes are escaped one by one, so the line stays valid JSON whatever a module
      // reports.
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}
