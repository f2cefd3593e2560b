#ifndef InteractivePrompt_h
#define InteractivePrompt_h

#include <string>

// Reads lines typed at a terminal. With the readline library (found when vorhost was built) it
// offers line editing and history with the arrow keys; without it, a plain prompt.
class InteractivePrompt {
 public:
  // False at end of input.
  bool ReadLine(const char* prompt, std::string* line);
  // Keeps line in the history that the up arrow walks.
  void Remember(const std::string& line);
};

#endif
