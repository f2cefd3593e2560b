/*
 * Walks the words of one statement from left to right, each Take method checking the current word
 * and stepping past it only on success. A refused word therefore stays current, which is what lets
 * Fail quote it and give its column.
 */
#include "SessionWordCursor.h"

#include "SessionWords.h"

// The verb is read by the caller: the cursor starts on the word after it.
SessionWordCursor::SessionWordCursor(const std::vector<std::string>& words, std::string* error)
    : SessionWordCursor(words, error, nullptr, 0, nullptr) {}

SessionWordCursor::SessionWordCursor(const std::vector<std::string>& words, std::string* error,
                                     const std::vector<int>* columns, int endColumn, int* column)
    : _words(words),
      _i(1),
      _error(error),
      _columns(columns),
      _endColumn(endColumn),
      _column(column) {}

bool SessionWordCursor::TakeName(const std::string& what, std::string* out) {
  if (AtEnd() || !SessionWords::IsName(Peek())) return Fail(what);
  *out = _words[_i++];
  return true;
}

bool SessionWordCursor::TakeNumber(const std::string& what, long* out) {
  if (AtEnd() || !SessionWords::ParseNumber(Peek(), out)) return Fail(what);
  ++_i;
  return true;
}

bool SessionWordCursor::TakeAny(const std::string& what, std::string* out) {
  if (AtEnd()) return Fail(what);
  *out = _words[_i++];
  return true;
}

// A mismatch sets no error, so the caller can probe for an optional keyword and then try something
// else.
bool SessionWordCursor::TakeWord(const char* word) {
  if (AtEnd() || Peek() != word) return false;
  ++_i;
  return true;
}

// Takes everything left, so the cursor is at the end afterwards.
bool SessionWordCursor::TakeText(const std::string& what, std::string* out) {
  if (AtEnd()) return Fail(what);
  out->clear();
  for (; _i < _words.size(); ++_i) {
    if (!out->empty()) *out += ' ';
    *out += _words[_i];
  }
  return true;
}

bool SessionWordCursor::End() {
  return AtEnd() || Fail("end of line");
}

bool SessionWordCursor::Fail(const std::string& what) {
  *_error = "expected " + what + ", found " + Found();
  SetColumn(_i);
  return false;
}

// Blames the word just taken, hence _i - 1; as _i starts at 1, this cannot go below the first
// word.
bool SessionWordCursor::Say(const std::string& message) {
  *_error = message;
  SetColumn(_i - 1);
  return false;
}

// With three words and _i at 3, Fail reports _endColumn and Say the column of the third word.
void SessionWordCursor::SetColumn(std::size_t word) {
  if (!_column || !_columns) return;
  *_column = word < _columns->size() ? (*_columns)[word] : _endColumn;
}

std::string SessionWordCursor::Found() const {
  return AtEnd() ? "end of line" : "'" + SessionWords::Shown(_words[_i]) + "'";
}
