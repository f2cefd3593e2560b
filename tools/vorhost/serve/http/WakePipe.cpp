/*
 * Lets one thread end another's poll by way of a byte; both ends are non-blocking, so neither a
 * wake nor a drain can hang.
 */
#include "WakePipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool WakePipe::Open(const char* whom, std::string* error) {
  if (pipe2(_ends, O_NONBLOCK | O_CLOEXEC) == 0) return true;
  *error = std::string("expected a pipe to wake ") + whom + ": " + std::strerror(errno);
  _ends[0] = _ends[1] = -1;
  return false;
}

void WakePipe::Wake() {
  if (_ends[1] < 0) return;
  const char byte = 0;
  if (write(_ends[1], &byte, 1) < 0) return;
}

void WakePipe::Drain() {
  if (_ends[0] < 0) return;
  char drained[64];
  while (read(_ends[0], drained, sizeof drained) > 0) {
  }
}

void WakePipe::Close() {
  for (int& end : _ends) {
    if (end >= 0) close(end);
    // Marked closed, so that a second Close does nothing.
    end = -1;
  }
}
