#ifndef SessionRunner_h
#define SessionRunner_h

#include <string>

class SessionExecutor;
class TranscriptPrinter;

// Runs a session, from a script or at the prompt, and turns what happened into vorhost's exit
// status: 0 all went well, 1 an expectation was not met, 2 bad input.
class SessionRunner {
 public:
  enum ExitStatus { Success = 0, Unmet = 1, BadInput = 2 };

  // Both are borrowed and must outlive the runner. check: stop at the first unmet expectation.
  SessionRunner(SessionExecutor* executor, TranscriptPrinter* printer, bool check);

  // Parses the whole script first (a syntax error runs nothing), then runs it. where names the
  // script in messages ("file:line: ...").
  ExitStatus RunScript(const std::string& where, const std::string& script);
  // Reads lines at a prompt until end of input or quit; errors are shown and the session goes on.
  ExitStatus RunPrompt();

 private:
  SessionExecutor* _executor;
  TranscriptPrinter* _printer;
  bool _check;
};

#endif
