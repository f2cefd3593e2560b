#ifndef SessionWordCursor_h
#define SessionWordCursor_h

#include <cstddef>
#include <string>
#include <vector>

// Reads the words of one line after its verb. Every Take... that fails gives false and sets the
// message to "expected WHAT, found WORD" (or "found end of line").
class SessionWordCursor {
 public:
  // All are borrowed for the cursor's life. With columns (each word's column) and column, a
  // failure also sets *column: the column of the word it is about, or just past the line's end.
  SessionWordCursor(const std::vector<std::string>& words, std::string* error);
  SessionWordCursor(const std::vector<std::string>& words, std::string* error,
                    const std::vector<int>* columns, int endColumn, int* column);

  bool AtEnd() const { return _i >= _words.size(); }
  // The next word; only when not AtEnd().
  const std::string& Peek() const { return _words[_i]; }

  bool TakeName(const std::string& what, std::string* out);
  bool TakeNumber(const std::string& what, long* out);
  // Any word (a module path, say).
  bool TakeAny(const std::string& what, std::string* out);
  // Takes the next word when it is word; false otherwise, without a message.
  bool TakeWord(const char* word);
  // The rest of the line, its words joined by one space.
  bool TakeText(const std::string& what, std::string* out);
  // True at the end of the line; otherwise the message says what was found instead.
  bool End();

  // Sets "expected what, found ..." about the next word; gives false.
  bool Fail(const std::string& what);
  // Sets the whole message, about the word taken last; gives false.
  bool Say(const std::string& message);

 private:
  std::string Found() const;
  void SetColumn(std::size_t word);

  const std::vector<std::string>& _words;
  std::size_t _i;
  std::string* _error;
  const std::vector<int>* _columns;
  int _endColumn;
  int* _column;
};

#endif
