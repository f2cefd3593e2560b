#ifndef InteractivePrompt_h
#define InteractivePrompt_h

#include <cstdio>
#include <string>

// Reads the lines of a prompt session from standard input. Shown to a terminal (promptOut), it
// prints the prompt there and, with the readline library (found when vorhost was built), offers
// line editing and a bounded history with the arrow keys. Without a terminal it reads plain
// lines: no prompt, no history, so that a program can drive it through a pipe at full speed.
// At a terminal, Ctrl-C while it waits for a line drops what was typed and prompts again; Ctrl-D
// (end of input) ends.
class InteractivePrompt {
 public:
  // The most lines the history keeps; older ones are dropped.
  static constexpr int kHistoryLimit = 1000;

  // promptOut: the terminal the prompt is shown on, borrowed; null: show none.
  explicit InteractivePrompt(std::FILE* promptOut);

  // False at end of input, or when the input cannot be read (ReadFailed then says why).
  bool ReadLine(const char* prompt, std::string* line);
  // Keeps line in the history that the up arrow walks (at a terminal only).
  void Remember(const std::string& line);
  // True when reading failed (a directory as standard input, say), with *error set.
  bool ReadFailed(std::string* error) const;
  // How many lines the history holds now.
  int HistorySize() const;

 private:
  std::FILE* _promptOut;
  bool _lineEditing;
  int _readErrno;
};

#endif
