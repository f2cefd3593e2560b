#ifndef SessionParser_h
#define SessionParser_h

#include <string>
#include <vector>

#include "SessionStatement.h"

// Turns the text of a session into statements, without touching the host: a script is parsed
// whole before anything runs, so a typo on the last line costs nothing, and the parser can be
// fuzzed on its own.
class SessionParser {
 public:
  enum Outcome {
    Blank,   // empty line or comment only: no statement
    Parsed,  // *statement holds the line
    Failed,  // *error says what was expected
  };

  // Parses one line (without its line break). On Failed, *statement is unspecified, *error
  // reads "expected ..., found ...", without the file and line, which the caller knows, and
  // *column (when given) is the 1-based column of the word the message is about.
  static Outcome ParseLine(const std::string& text, int line, SessionStatement* statement,
                           std::string* error, int* column = nullptr);

  // Parses every line of script. True with all statements; false at the first bad line, with
  // *errorLine (1-based), *errorColumn (when given) and *error set, and *statements holding the
  // lines before it. statements may be null: the script is only checked.
  static bool ParseScript(const std::string& script, std::vector<SessionStatement>* statements,
                          int* errorLine, std::string* error, int* errorColumn = nullptr);

  // The verbs, in the order help lists them, and a one-line synopsis of each.
  static int VerbCount();
  static const char* VerbName(int index);
  static const char* VerbSynopsis(int index);
  // The synopsis of verb, or null when there is no such verb.
  static const char* SynopsisOf(const std::string& verb);
};

#endif
