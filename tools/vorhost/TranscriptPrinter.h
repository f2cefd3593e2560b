#ifndef TranscriptPrinter_h
#define TranscriptPrinter_h

#include <cstdio>
#include <string>

#include "VOREventStream.h"

// Prints the transcript of a session: the input lines, one line per host event, the results of
// the expect lines and the texts of echo and help. Plain text for people, or one JSON object a
// line for tools.
class TranscriptPrinter : public VORHostEventListener {
 public:
  enum Format { Text, Jsonl };

  // out is borrowed and must outlive the printer.
  TranscriptPrinter(Format format, std::FILE* out);

  // The input line being run; later events are attributed to it. echoInput false (at the
  // prompt, where the user sees what was typed) prints nothing for it in text.
  void Input(int line, const std::string& source, bool echoInput);
  void OnHostEvent(const VORHostEvent& event) override;
  void Expectation(const std::string& what, bool met, const std::string& found);
  void Note(const std::string& text);  // echo and help
  // An error about line and column (1-based) of where: "where:line:column: message" on the
  // error stream, and in JSON lines also {"line":N,"column":C,"error":"..."} on the output.
  void Error(const std::string& where, int line, int column, const std::string& message);
  // An error about no line (the command line, a script that cannot be read).
  void Error(const std::string& where, const std::string& message);

  // True once a write to the output failed (a full disk, a closed pipe...); *error says why.
  bool WriteFailed(std::string* error) const;

  // A text to JSON string form, quotes included.
  static std::string Quoted(const std::string& text);
  // A text as a terminal may be given it: control bytes, bytes that are not UTF-8 and the C1
  // controls escaped as \xNN; line breaks kept when keepLineBreaks.
  static std::string Printable(const std::string& text, bool keepLineBreaks);

 private:
  void Flushed();

  Format _format;
  std::FILE* _out;
  int _line;
  int _writeErrno;  // 0 while every write went through
};

#endif
