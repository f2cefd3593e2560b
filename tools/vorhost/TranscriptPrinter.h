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
  void Error(const std::string& where, const std::string& message);

  // A text to JSON string form, quotes included.
  static std::string Quoted(const std::string& text);

 private:
  Format _format;
  std::FILE* _out;
  int _line;
};

#endif
