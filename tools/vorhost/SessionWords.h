#ifndef SessionWords_h
#define SessionWords_h

#include <cstddef>
#include <string>
#include <vector>

// The lexical rules of the session language: blanks, comments, names and numbers.
class SessionWords {
 public:
  static bool IsSpace(char c);
  // Splits a line into words at blanks. A word that begins with '#' starts a comment, which runs
  // to the end of the line.
  static std::vector<std::string> Split(const std::string& line);
  // The same, with each word's column (1-based, in bytes) in *columns.
  static std::vector<std::string> Split(const std::string& line, std::vector<int>* columns);
  // Names of types, objects, paths, editors and commands: a letter or '_', then letters, digits,
  // '_', '-' or '.'.
  static bool IsName(const std::string& word);
  // An optional '-' and at most nine digits, so that the value always fits. False (and *value
  // untouched) for anything else.
  static bool ParseNumber(const std::string& word, long* value);
  static bool IsNumber(const std::string& word);
  // The word as a message shows it: printable ASCII, other bytes escaped as \xNN, cut after
  // limit characters, so that a message about a binary or huge word stays one readable line and
  // writes no control byte to a terminal.
  static std::string Shown(const std::string& word, std::size_t limit = 40);
  // A path name as a message quotes it: whole up to a few hundred characters, since the paths of
  // an import differ at their ends.
  static std::string ShownPath(const std::string& path) { return Shown(path, 300); }
  // The length of the well-formed UTF-8 sequence at text[i] (2 to 4 bytes), or 0: overlong
  // forms, surrogates and values past U+10FFFF are not well-formed.
  static std::size_t Utf8Length(const std::string& text, std::size_t i);
};

#endif
