#ifndef RequestHead_h
#define RequestHead_h

#include <cstddef>
#include <string>

// What has come of one request on a connection, looked at as its bytes arrive, before any thread
// is given to it: whether its head has ended within the caps on its size, and whether the body
// its Content-Length names is all here. A connection's thread is only taken by a request that is
// whole, so that a client sending a byte at a time holds nothing but its socket.
//
// A head that is no HTTP/1.1 head gets 400 as soon as it shows: a byte that no head holds (a
// control byte, a CR or LF alone, a byte past ASCII in the request line), a request line that is
// not METHOD TARGET HTTP/D.D, a header line that is not NAME: VALUE (a blank before the colon,
// a line that continues the one before it) (RFC 9112, sections 2.2, 3 and 5).
//
// Whatever a body's end could not be found by is refused from the head, before a byte of the
// body is read: a Transfer-Encoding, or no Content-Length on a request that may have a body
// (anything but GET and HEAD), gets 411; a Content-Length that is not plain digits, has more
// than 18 of them, or comes twice gets 400; one beyond the cap 413.
class RequestHead {
 public:
  struct Caps {
    std::size_t maxHeadBytes = 64 * 1024;  // the request line and every header line, CRLFs too
    int maxHeaderLines = 100;
    std::size_t maxBody = 64 * 1024;  // what a Content-Length may name
  };
  // EmptyOrigin: an Origin header with nothing in it, never the page's (the HTTP library would
  // take it for none).
  enum Kind {
    Incomplete,
    Whole,
    HeadTooLarge,
    BodyTooLarge,
    EmptyOrigin,
    LengthRequired,
    BadLength,
    BadHead
  };

  explicit RequestHead(const Caps& caps) : _caps(caps) {}

  // Looks at the bytes of a connection so far (those looked at before, then what came since).
  Kind Take(const std::string& bytes);
  // Whole: how many of the bytes are this request, head and body; any more are the next one's.
  std::size_t RequestBytes() const { return _headEnd + _body; }
  // BodyTooLarge: the length the head named.
  unsigned long long NamedBody() const { return _named; }
  // For the next request on the connection, whose bytes start afresh.
  void Reset();

  // The whole answer, status line to body, to a request refused here (any kind but Incomplete
  // and Whole, or a request that did not come in time: timedOut); the connection then ends.
  std::string Refusal(Kind kind, bool timedOut = false) const;

 private:
  // The kind of a head that has ended: Whole, or why it is refused.
  Kind ReadLength(const std::string& bytes);
  // BadHead for the byte at, which no head holds; what: what it is ("a CR alone"), else shown
  // by its value.
  Kind Malformed(const std::string& bytes, std::size_t at, const char* what);
  // Whether the line from the start of the head (a request line) or from _lineStart (a header
  // line) to the CR at end is one; else *_why says what it is.
  bool RequestLine(const std::string& bytes, std::size_t end);
  bool HeaderLine(const std::string& bytes, std::size_t end);
  static bool IsTokenByte(char c);

  Caps _caps;
  std::size_t _checked = 0;    // bytes of the head looked at so far
  std::size_t _lineStart = 0;  // where the line being looked at begins
  int _lines = 0;
  std::size_t _headEnd = 0;  // 0 until the head has ended
  std::size_t _body = 0;
  unsigned long long _named = 0;
  std::string _why;  // LengthRequired, BadLength, BadHead: what was expected and found
};

#endif
