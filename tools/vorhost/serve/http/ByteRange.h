#ifndef ByteRange_h
#define ByteRange_h

#include <cstddef>
#include <string>

// What a Range header asks of bytes of a known size, read by the server itself (the HTTP
// library would hand a content provider whatever offsets the client named). One range is
// served, clamped to the bytes; several, or one that is no range of bytes, are answered whole
// (which a server may always do); a range that starts past the end is unsatisfiable.
class ByteRange {
 public:
  enum Kind { Whole, Part, Unsatisfiable };

  // *first and *end (one past the last byte) are set for Part, to first < end <= size.
  static Kind Of(const std::string& range, std::size_t size, std::size_t* first, std::size_t* end);
};

#endif
