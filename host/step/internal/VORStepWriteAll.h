#ifndef VORStepWriteAll_h
#define VORStepWriteAll_h

#include <unistd.h>

#include <cerrno>
#include <string>

// Writes the whole text to a pipe or file, through short writes and signals; a reader that is
// gone ends it quietly (the process that reads is the one that reports).
inline void VORStepWriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    done += static_cast<size_t>(put);
  }
}

#endif
