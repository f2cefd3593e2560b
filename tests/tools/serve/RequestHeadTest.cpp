// The reading of a request's head as its bytes come, however they are cut: where the head ends,
// how many lines and bytes it may have, and what its Content-Length lets the gate wait for.

#include <gtest/gtest.h>

#include <string>

#include "RequestHead.h"

namespace {

RequestHead::Caps SmallCaps() {
  RequestHead::Caps caps;
  caps.maxHeadBytes = 200;
  caps.maxHeaderLines = 4;
  caps.maxBody = 10;
  return caps;
}

// What the head makes of request when its bytes come cut at one place (the first piece alone,
// then all of it), or at once when cut is 0.
RequestHead::Kind Taken(const std::string& request, std::size_t cut, std::size_t* bytes) {
  RequestHead head(SmallCaps());
  RequestHead::Kind kind = RequestHead::Incomplete;
  if (cut) kind = head.Take(request.substr(0, cut));
  if (kind == RequestHead::Incomplete) kind = head.Take(request);
  *bytes = head.RequestBytes();
  return kind;
}

std::string Lines(int n) {
  std::string lines;
  for (int i = 0; i < n; ++i) lines += "X-" + std::to_string(i) + ": v\r\n";
  return lines;
}

TEST(RequestHead, AHeadIsReadTheSameHoweverItsBytesAreCut) {
  const std::string get = "GET / HTTP/1.1\r\n";
  const std::string post = "POST /api/run HTTP/1.1\r\n";
  // A head of exactly the cap's bytes: its request line, one header padded, the empty line.
  const std::string padded = get + "X: " + std::string(200 - get.size() - 7, 'p') + "\r\n\r\n";
  ASSERT_EQ(200u, padded.size());
  struct Case {
    const char* what;
    std::string request;
    RequestHead::Kind kind;
    std::size_t bytes;  // Whole: how many of them are the request
  };
  const Case cases[] = {
      {"no header", get + "\r\n", RequestHead::Whole, get.size() + 2},
      {"the lines of the cap", get + Lines(4) + "\r\n", RequestHead::Whole,
       get.size() + Lines(4).size() + 2},
      {"one line more", get + Lines(5) + "\r\n", RequestHead::HeadTooLarge, 0},
      {"the bytes of the cap", padded, RequestHead::Whole, 200},
      {"one byte more", get + "X: " + std::string(200 - get.size() - 6, 'p') + "\r\n\r\n",
       RequestHead::HeadTooLarge, 0},
      {"a body of the cap, and the next request",
       post + "Content-Length: 10\r\n\r\n0123456789" + get, RequestHead::Whole,
       post.size() + 22 + 10},
      {"a body cut short", post + "Content-Length: 10\r\n\r\n012345678", RequestHead::Incomplete,
       0},
      // A CR or an LF alone ends no line: what the HTTP library reading the head after the gate
      // made of it could differ from what the gate did (RFC 9112 has it refused or blanked).
      {"a CR and a LF apart are no line", get + "X: a\rb\nc\r\n\r\n", RequestHead::BadHead, 0},
      {"a line ended by an LF alone", get + "X: a\nContent-Length: 5\r\n\r\n", RequestHead::BadHead,
       0},
      // No HTTP head at all, refused as soon as it shows rather than waited for.
      {"a TLS hello", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11),
       RequestHead::BadHead, 0},
      {"a NUL in the request line", std::string("GET /\0 HTTP/1.1\r\n\r\n", 20),
       RequestHead::BadHead, 0},
      {"a control byte in the method", "G\x01T / HTTP/1.1\r\n\r\n", RequestHead::BadHead, 0},
      {"a byte past ASCII in the target", "GET /\xe9 HTTP/1.1\r\n\r\n", RequestHead::BadHead, 0},
      {"a control byte in a value", get + "X: a\x7f\r\n\r\n", RequestHead::BadHead, 0},
      {"no version", "GET /\r\n\r\n", RequestHead::BadHead, 0},
      {"two blanks", "GET  / HTTP/1.1\r\n\r\n", RequestHead::BadHead, 0},
      {"a version of letters", "GET / HTTP/one\r\n\r\n", RequestHead::BadHead, 0},
      {"a method with a slash", "GE/T / HTTP/1.1\r\n\r\n", RequestHead::BadHead, 0},
      {"a method run into its target", "GE@/ HTTP/1.1\r\n\r\n", RequestHead::BadHead, 0},
      {"an empty first line", "\r\n" + get + "\r\n", RequestHead::BadHead, 0},
      {"a header with no colon", get + "X a\r\n\r\n", RequestHead::BadHead, 0},
      {"a blank before the colon", get + "X : a\r\n\r\n", RequestHead::BadHead, 0},
      {"a line that goes on the one before", get + "X: a\r\n b\r\n\r\n", RequestHead::BadHead, 0},
      {"a value of tabs and bytes past ASCII", get + "X:\ta\xc3\xa9\t\r\n\r\n", RequestHead::Whole,
       get.size() + 11},
      // The body's bytes are the body's, whatever they are.
      {"a body of control bytes", post + "Content-Length: 3\r\n\r\n" + std::string("\0\r\x01", 3),
       RequestHead::Whole, post.size() + 21 + 3},
      {"a body beyond the cap", post + "Content-Length: 11\r\n\r\n", RequestHead::BodyTooLarge, 0},
      {"no length", post + "\r\n", RequestHead::LengthRequired, 0},
      {"chunks", post + "Transfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\nabc",
       RequestHead::LengthRequired, 0},
      {"two lengths", post + "Content-Length: 3\r\nContent-Length: 3\r\n\r\nabc",
       RequestHead::BadLength, 0},
      {"a length with blanks around it", post + "Content-Length: \t3 \r\n\r\nabc",
       RequestHead::Whole, post.size() + 23 + 3},
      {"an empty Origin", get + "Origin: \t\r\n\r\n", RequestHead::EmptyOrigin, 0},
  };
  for (const Case& c : cases) {
    for (std::size_t cut = 0; cut < c.request.size(); ++cut) {
      SCOPED_TRACE(std::string(c.what) + ", cut at " + std::to_string(cut));
      std::size_t bytes = 0;
      ASSERT_EQ(c.kind, Taken(c.request, cut, &bytes));
      if (c.kind == RequestHead::Whole) {
        ASSERT_EQ(c.bytes, bytes);
      }
    }
  }
}

TEST(RequestHead, AHeadIsReadAfreshForTheNextRequest) {
  RequestHead head(SmallCaps());
  const std::string first = "POST /a HTTP/1.1\r\n" + Lines(4) + "Content-Length: 2\r\n\r\nab";
  // Five header lines with the length: one more than the cap.
  EXPECT_EQ(RequestHead::HeadTooLarge, head.Take(first));
  head.Reset();
  const std::string second = "POST /a HTTP/1.1\r\n" + Lines(3) + "Content-Length: 2\r\n\r\nab";
  EXPECT_EQ(RequestHead::Whole, head.Take(second));
  EXPECT_EQ(second.size(), head.RequestBytes());
  head.Reset();
  EXPECT_EQ(RequestHead::Whole, head.Take("GET / HTTP/1.1\r\n\r\n"));
  EXPECT_EQ(18u, head.RequestBytes()) << "no body of the request before";
}

}  // namespace
