#ifndef SessionRunner_h
#define SessionRunner_h

#include <cstdio>
#include <string>

class SessionExecutor;
class TranscriptPrinter;

// Runs a session, from a script or at the prompt, and turns what happened into vorhost's exit
// status: 0 all went well, 1 an expectation was not met, 2 bad input, 3 the transcript could not
// be written.
class SessionRunner {
 public:
  enum ExitStatus { Success = 0, Unmet = 1, BadInput = 2, OutputFailed = 3 };

  // Both are borrowed and must outlive the runner. check: stop at the first unmet expectation.
  SessionRunner(SessionExecutor* executor, TranscriptPrinter* printer, bool check);

  // Parses the whole script first (a syntax error runs nothing), then runs it. where names the
  // script in messages ("file:line:column: ...").
  ExitStatus RunScript(const std::string& where, const std::string& script);
  // Reads lines from standard input until end of input or quit; a bad line is shown and the
  // session goes on, and the status is the worst of the session (bad input over an unmet
  // expectation). promptOut: the terminal to show the prompt on, or null for none.
  ExitStatus RunPrompt(std::FILE* promptOut);

  // Every session is also a leak check: with its editors closed, its objects released and its
  // modules unloaded, the host must be back where it started (liveAtStart components, no fault).
  // Says on stderr what is left and turns a success into Unmet; returns the status to exit with.
  static int CheckHostLeftClean(long liveAtStart, int status);

 private:
  TranscriptPrinter* _printer;
  SessionExecutor* _executor;
  bool _check;
};

#endif
