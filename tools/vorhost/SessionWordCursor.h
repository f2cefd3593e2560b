#ifndef SessionWordCursor_h
#define SessionWordCursor_h

#include <cstddef>
#include <string>
#include <vector>

// Reads the words of one line after its verb. Every Take... that fails gives false and sets the
// message to "expected WHAT, found WORD" (or "found end of line").
class SessionWordCursor {
 public:
  // Both are borrowed for the cursor's life.
  SessionWordCursor(const std::vector<std::string>& words, std::string* error);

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
  // Sets the whole message; gives false.
  bool Say(const std::string& message);

 private:
  std::string Found() const;

  const std::vector<std::string>& _words;
  std::size_t _i;
  std::string* _error;
};

#endif
