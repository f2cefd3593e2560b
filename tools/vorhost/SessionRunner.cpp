#include "SessionRunner.h"

#include <vector>

#include "InteractivePrompt.h"
#include "SessionExecutor.h"
#include "SessionParser.h"
#include "SessionStatement.h"
#include "TranscriptPrinter.h"

SessionRunner::SessionRunner(SessionExecutor* executor, TranscriptPrinter* printer, bool check)
    : _executor(executor), _printer(printer), _check(check) {}

SessionRunner::ExitStatus SessionRunner::RunScript(const std::string& where,
                                                   const std::string& script) {
  std::vector<SessionStatement> statements;
  int errorLine = 0;
  std::string error;
  if (!SessionParser::ParseScript(script, &statements, &errorLine, &error)) {
    _printer->Error(where + ":" + std::to_string(errorLine), error);
    return BadInput;
  }
  ExitStatus status = Success;
  for (const SessionStatement& statement : statements) {
    // An echo line speaks for itself: its text is the transcript's line.
    _printer->Input(statement.line, statement.source, statement.verb != SessionVerb::Echo);
    std::string message;
    SessionExecutor::Result result = _executor->Execute(statement, &message);
    if (result == SessionExecutor::Quit) break;
    if (result == SessionExecutor::Failed) {
      _printer->Error(where + ":" + std::to_string(statement.line), message);
      return BadInput;
    }
    if (result == SessionExecutor::Unmet) {
      _printer->Error(where + ":" + std::to_string(statement.line), message);
      status = Unmet;
      if (_check) return Unmet;
    }
  }
  return status;
}

SessionRunner::ExitStatus SessionRunner::RunPrompt() {
  InteractivePrompt prompt;
  _printer->Note("vorhost: type 'help' for the verbs, 'quit' or end of input to leave.");
  std::string text;
  int line = 0;
  ExitStatus status = Success;
  while (prompt.ReadLine("vorhost> ", &text)) {
    ++line;
    SessionStatement statement;
    std::string error;
    SessionParser::Outcome outcome = SessionParser::ParseLine(text, line, &statement, &error);
    if (outcome == SessionParser::Blank) continue;
    prompt.Remember(text);
    std::string where = "<prompt>:" + std::to_string(line);
    if (outcome == SessionParser::Failed) {
      _printer->Error(where, error);
      continue;
    }
    _printer->Input(line, statement.source, false);
    std::string message;
    SessionExecutor::Result result = _executor->Execute(statement, &message);
    if (result == SessionExecutor::Quit) break;
    if (result == SessionExecutor::Failed) _printer->Error(where, message);
    if (result == SessionExecutor::Unmet) status = Unmet;
  }
  return status;
}
