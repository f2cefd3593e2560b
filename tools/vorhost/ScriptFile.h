#ifndef ScriptFile_h
#define ScriptFile_h

#include <string>

// Reads a script, whole, from a named file or an open descriptor. A script that cannot be read
// is bad input, never an empty or an endless session: a named script must be a regular file (a
// FIFO would block, a device like /dev/zero never ends), and no script may pass MaxBytes.
class ScriptFile {
 public:
  static const long MaxBytes = 256L * 1024 * 1024;

  // False with *error ("expected ..., found ...") when path is no regular file that can be read
  // or is larger than MaxBytes.
  static bool Read(const std::string& path, std::string* text, std::string* error);
  // The same for what fd gives (standard input: a pipe or a file), up to MaxBytes.
  static bool ReadAll(int fd, std::string* text, std::string* error);
};

#endif
