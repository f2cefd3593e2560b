#ifndef ByteRange_h
#define ByteRange_h

#include <cstddef>
#include <string>
#include <vector>

// What a Range header asks of bytes of a known size, read by the server itself (the HTTP
// library would hand a content provider whatever offsets the client named, and answer a range
// it cannot read with a 416 of its own). One range is served, clamped to the bytes; several, or
// a header that is no range of bytes (RFC 9110, section 14.2: ignored), are answered whole
// (which a server may always do); a range that starts past the end is unsatisfiable.
class ByteRange {
 public:
  enum Kind { Whole, Part, Unsatisfiable };

  // *first and *end (one past the last byte) are set for Part, to first < end <= size.
  static Kind Of(const std::string& range, std::size_t size, std::size_t* first, std::size_t* end);

  // Takes the Range header lines out of the head at the start of request (a head read whole,
  // of well-formed lines, ending at the first empty line), so that the HTTP library never reads
  // them; their values go to *values, and the bytes taken out are counted.
  static std::size_t SetAside(std::string* request, std::vector<std::string>* values);
};

#endif
