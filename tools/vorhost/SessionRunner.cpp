#include "SessionRunner.h"

#include <vector>

#include "InteractivePrompt.h"
#include "VORComponentAllocator.h"
#include "VORHost.h"
#include "SessionExecutor.h"
#include "SessionParser.h"
#include "SessionStatement.h"
#include "TranscriptPrinter.h"

SessionRunner::SessionRunner(SessionExecutor* executor, TranscriptPrinter* printer, bool check)
    : _printer(printer), _executor(executor), _check(check) {}

SessionRunner::ExitStatus SessionRunner::RunScript(const std::string& where,
                                                   const std::string& script) {
  int errorLine = 0;
  int errorColumn = 0;
  std::string error;
  // A bad line anywhere runs nothing: the whole script is checked first. Its statements are
  // then parsed again one at a time as they run, so that a script of millions of lines is not
  // held as millions of statements.
  if (!SessionParser::ParseScript(script, nullptr, &errorLine, &error, &errorColumn)) {
    _printer->Error(where, errorLine, errorColumn, error);
    return _printer->WriteFailed(nullptr) ? OutputFailed : BadInput;
  }
  ExitStatus status = Success;
  int line = 0;
  // The last line needs no newline: end becomes script.size(), start goes one past it and the loop
  // stops. For "mark\nquit", 9 characters long, start takes the values 0, 5 and 10.
  for (std::size_t start = 0; start < script.size();) {
    std::size_t end = script.find('\n', start);
    if (end == std::string::npos) end = script.size();
    // Blank and comment lines are counted too, so that messages carry the line number of the
    // script itself.
    ++line;
    SessionStatement statement;
    const SessionParser::Outcome outcome =
        SessionParser::ParseLine(script.substr(start, end - start), line, &statement, &error);
    start = end + 1;
    if (outcome != SessionParser::Parsed) continue;
    // An echo line speaks for itself: its text is the transcript's line.
    _printer->Input(statement.line, statement.source, statement.verb != SessionVerb::Echo);
    std::string message;
    SessionExecutor::Result result = _executor->Execute(statement, &message);
    if (result == SessionExecutor::Failed || result == SessionExecutor::Unmet)
      _printer->Error(where, statement.line, statement.column, message);
    // Nobody reads a transcript that cannot be written: the session stops there.
    if (_printer->WriteFailed(nullptr)) return OutputFailed;
    if (result == SessionExecutor::Quit) break;
    // Bad input replaces an Unmet noted earlier in the script.
    if (result == SessionExecutor::Failed) return BadInput;
    if (result == SessionExecutor::Unmet) {
      status = Unmet;
      if (_check) return Unmet;
    }
  }
  return status;
}

SessionRunner::ExitStatus SessionRunner::RunPrompt(std::FILE* promptOut) {
  InteractivePrompt prompt(promptOut);
  if (promptOut) {
    std::fputs("vorhost: type 'help' for the verbs, 'quit' or end of input to leave.\n", promptOut);
    std::fflush(promptOut);
  }
  const std::string where = "<prompt>";
  std::string text;
  int line = 0;
  ExitStatus status = Success;
  while (prompt.ReadLine("vorhost> ", &text)) {
    ++line;
    SessionStatement statement;
    std::string error;
    int column = 0;
    SessionParser::Outcome outcome =
        SessionParser::ParseLine(text, line, &statement, &error, &column);
    if (outcome == SessionParser::Blank) continue;
    prompt.Remember(text);
    if (outcome == SessionParser::Failed) {
      _printer->Error(where, line, column, error);
      status = BadInput;
      if (_printer->WriteFailed(nullptr)) return OutputFailed;
      continue;
    }
    _printer->Input(line, statement.source, false);
    std::string message;
    SessionExecutor::Result result = _executor->Execute(statement, &message);
    if (result == SessionExecutor::Failed || result == SessionExecutor::Unmet)
      _printer->Error(where, line, statement.column, message);
    if (_printer->WriteFailed(nullptr)) return OutputFailed;
    if (result == SessionExecutor::Quit) break;
    // What the user cancelled (an import's read) says nothing of the input: it leaves the exit
    // status as it was.
    if (result == SessionExecutor::Failed && !_executor->LastFailureWasCancel()) status = BadInput;
    if (result == SessionExecutor::Unmet) {
      if (status == Success) status = Unmet;
      if (_check) return status;
    }
  }
  std::string error;
  if (prompt.ReadFailed(&error)) {
    _printer->Error("vorhost: standard input", "expected lines to read, found: " + error);
    return BadInput;
  }
  return status;
}

int SessionRunner::CheckHostLeftClean(long liveAtStart, int status) {
  // A difference in either direction is reported, not only an increase.
  long leaked = VORComponentAllocator::LiveComponents() - liveAtStart;
  if (leaked != 0 || VORHost::FaultCount() != 0) {
    std::fprintf(stderr,
                 "vorhost: after the session, %ld component(s) still alive and %ld host "
                 "fault(s)%s%s\n",
                 leaked, VORHost::FaultCount(), VORHost::FaultCount() ? ", the last: " : "",
                 VORHost::LastFault());
    // Only a success is downgraded: a session that already ended with 2 still exits with 2,
    // whatever it left behind.
    if (status == Success) status = Unmet;
  }
  return status;
}
