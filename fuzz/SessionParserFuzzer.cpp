// Feeds arbitrary bytes to the session parser. Besides not crashing, the parser must keep two
// promises: every message reads "expected ...", and the source it keeps of a parsed line (what the
// transcript shows) parses again to the same verb.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "SessionParser.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string script(reinterpret_cast<const char*>(data), size);
  std::vector<SessionStatement> statements;
  int errorLine = 0;
  int errorColumn = 0;
  std::string error;
  bool parsed = SessionParser::ParseScript(script, &statements, &errorLine, &error, &errorColumn);
  if (!parsed) {
    Require(errorLine >= 1);
    Require(errorColumn >= 1);
    Require(error.compare(0, 9, "expected ") == 0);
  }
  int previous = 0;
  for (const SessionStatement& statement : statements) {
    Require(statement.line > previous);
    previous = statement.line;
    for (char c : statement.source) Require(c >= 0x20 && c < 0x7f);
    SessionStatement again;
    std::string againError;
    SessionParser::Outcome outcome =
        SessionParser::ParseLine(statement.source, statement.line, &again, &againError);
    Require(outcome == SessionParser::Parsed);
    Require(again.verb == statement.verb);
    Require(again.source == statement.source);
  }
  return 0;
}
