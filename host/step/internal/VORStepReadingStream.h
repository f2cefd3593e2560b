#ifndef VORStepReadingStream_h
#define VORStepReadingStream_h

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <istream>
#include <streambuf>
#include <string>
#include <vector>

#include "VORStepProgress.h"

// A STEP file as the stream Open CASCADE's parser reads, which reports the share of the file's
// bytes read so far as the "reading" phase's progress: the parser itself says nothing while it
// parses, so that a long parse would look like a hang to the worker's time limit and to a person.
class VORStepReadingStream : public std::streambuf {
 public:
  VORStepReadingStream(const std::string& path, VORStepProgress* progress)
      : _fd(open(path.c_str(), O_RDONLY | O_CLOEXEC)),
        _progress(progress),
        _buffer(1 << 20),
        _stream(this) {
    if (_fd >= 0) {
      const off_t end = lseek(_fd, 0, SEEK_END);
      _size = end > 0 ? static_cast<double>(end) : 0.0;
      lseek(_fd, 0, SEEK_SET);
    }
  }
  ~VORStepReadingStream() override {
    if (_fd >= 0) close(_fd);
  }
  VORStepReadingStream(const VORStepReadingStream&) = delete;
  VORStepReadingStream& operator=(const VORStepReadingStream&) = delete;

  bool IsOpen() const { return _fd >= 0; }
  std::istream& Stream() { return _stream; }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    ssize_t got;
    do {
      got = read(_fd, _buffer.data(), _buffer.size());
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return traits_type::eof();
    _read += static_cast<double>(got);
    // The parse goes on past the last byte read (it builds the entities): 0.9 at the end of the
    // bytes leaves room for that.
    if (_progress && _size > 0) _progress->Report(0.9 * _read / _size);
    setg(_buffer.data(), _buffer.data(), _buffer.data() + got);
    return traits_type::to_int_type(*gptr());
  }

 private:
  int _fd;
  VORStepProgress* _progress;
  std::vector<char> _buffer;
  std::istream _stream;
  double _size = 0.0;
  double _read = 0.0;
};

#endif
