/*
 * Loads a script into a string, with a limit on its size. Read opens the path, checks the file's
 * kind and size, and hands the descriptor to ReadAll, which reads to the end and counts the bytes
 * itself. Read closes the descriptor on each way out after a successful open.
 */
#include "ScriptFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::string Kind(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "no regular file";
}

std::string TooLarge() {
  return "expected a script of at most " + std::to_string(ScriptFile::MaxBytes / (1024 * 1024)) +
         " MiB, found more";
}

}  // namespace

bool ScriptFile::Read(const std::string& path, std::string* text, std::string* error) {
  // Not blocking on the open: a FIFO without a writer would hold it there.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *error = std::string("expected a readable script file, found: ") + std::strerror(errno);
    return false;
  }
  struct stat info;
  bool read = false;
  // The open descriptor is examined, not the path, so the file checked is the file read.
  if (fstat(fd, &info) != 0) {
    *error = std::string("expected a readable script file, found: ") + std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    *error = "expected a script file, found " + Kind(info.st_mode);
  } else if (info.st_size > MaxBytes) {
    *error = TooLarge();
  } else {
    read = ReadAll(fd, text, error);
  }
  close(fd);
  return read;
}

bool ScriptFile::ReadAll(int fd, std::string* text, std::string* error) {
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    *error = "expected a script file, found a directory";
    return false;
  }
  char buffer[65536];
  while (true) {
    const ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n == 0) return true;
    if (n < 0) {
      // A signal interrupted the read before it gave data, so it is tried again.
      if (errno == EINTR) continue;
      *error = std::string("expected a readable script file, found: ") + std::strerror(errno);
      return false;
    }
    // Checked before appending, and counting what text held at the call. Exactly MaxBytes passes;
    // one byte more fails, leaving the earlier chunks in text.
    if (static_cast<long>(text->size()) + n > MaxBytes) {
      *error = TooLarge();
      return false;
    }
    text->append(buffer, static_cast<std::size_t>(n));
  }
}
