#include "RequestHead.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "JsonText.h"

namespace {

bool SameName(const char* at, std::size_t length, const char* name) {
  if (length != std::strlen(name)) return false;
  for (std::size_t i = 0; i < length; ++i)
    if (std::tolower(static_cast<unsigned char>(at[i])) != name[i]) return false;
  return true;
}

// The API's refusal, {"error":{"message":...}}: what the client sent that it quotes is escaped.
std::string Answer(const char* status, const std::string& message) {
  std::string body = "{\"error\":{\"message\":" + json_text::Q(message) + "}}";
  return std::string("HTTP/1.1 ") + status +
         "\r\nContent-Type: application/json\r\nConnection: close\r\nCache-Control: no-store\r\n"
         "X-Content-Type-Options: nosniff\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

RequestHead::Kind RequestHead::Take(const std::string& bytes) {
  if (!_headEnd) {
    // Resume three bytes back: the CRLFCRLF may straddle what came before and what came now.
    std::size_t at = _scanned > 3 ? _scanned - 3 : 0;
    const std::size_t limit = bytes.size() < _caps.maxHeadBytes ? bytes.size() : _caps.maxHeadBytes;
    for (; at + 1 < limit; ++at) {
      if (bytes[at] != '\r' || bytes[at + 1] != '\n') continue;
      // Each CRLF is counted once, though the scan resumes a little back; the request line and
      // the empty line that ends the head have one each.
      if (at + 1 >= _scanned && ++_lines > _caps.maxHeaderLines + 2) return HeadTooLarge;
      if (at >= 2 && bytes[at - 2] == '\r' && bytes[at - 1] == '\n') {
        _headEnd = at + 2;
        break;
      }
    }
    if (!_headEnd) {
      _scanned = limit;
      return bytes.size() >= _caps.maxHeadBytes ? HeadTooLarge : Incomplete;
    }
    const Kind kind = ReadLength(bytes);
    if (kind != Whole) return kind;
  }
  return bytes.size() >= RequestBytes() ? Whole : Incomplete;
}

RequestHead::Kind RequestHead::ReadLength(const std::string& bytes) {
  int lengths = 0;
  bool digits = false;
  bool emptyOrigin = false;
  std::string encoding;
  std::string found;  // the last Content-Length's value
  unsigned long long named = 0;
  // The first line is the request line; the last two CRLFs end the head.
  const std::size_t requestLine = bytes.find("\r\n");
  const std::string method = bytes.substr(0, std::min(bytes.find(' '), requestLine));
  std::size_t line = requestLine + 2;
  while (line < _headEnd - 2) {
    const std::size_t end = bytes.find("\r\n", line);
    const std::size_t colon = bytes.find(':', line);
    if (colon < end) {
      const char* name = bytes.data() + line;
      std::size_t at = colon + 1;
      while (at < end && (bytes[at] == ' ' || bytes[at] == '\t')) ++at;
      std::size_t last = end;
      while (last > at && (bytes[last - 1] == ' ' || bytes[last - 1] == '\t')) --last;
      if (SameName(name, colon - line, "content-length")) {
        ++lengths;
        // Eighteen digits fit whatever they are; more are no length a body here may have.
        named = 0;
        digits = last > at && last - at <= 18;
        for (std::size_t i = at; digits && i < last; ++i) {
          digits = std::isdigit(static_cast<unsigned char>(bytes[i])) != 0;
          named = named * 10 + static_cast<unsigned long long>(bytes[i] - '0');
        }
        found = bytes.substr(at, std::min<std::size_t>(last - at, 40));
      } else if (SameName(name, colon - line, "transfer-encoding")) {
        encoding = bytes.substr(at, std::min<std::size_t>(last - at, 40));
      } else if (SameName(name, colon - line, "origin") && last == at) {
        emptyOrigin = true;
      }
    }
    line = end + 2;
  }
  if (!encoding.empty() || (lengths == 0 && method != "GET" && method != "HEAD")) {
    _why = "expected a request body with a Content-Length, found " +
           (encoding.empty() ? std::string("none") : "Transfer-Encoding: " + encoding);
    return LengthRequired;
  }
  if (lengths > 1) {
    // Which one a proxy on the way believed is anybody's guess.
    _why = "expected one Content-Length, found " + std::to_string(lengths);
    return BadLength;
  }
  if (lengths == 1 && !digits) {
    _why = "expected a Content-Length of at most 18 digits, found '" + found + "'";
    return BadLength;
  }
  _named = named;
  if (_named > _caps.maxBody) return BodyTooLarge;
  if (emptyOrigin) return EmptyOrigin;
  _body = static_cast<std::size_t>(named);
  return Whole;
}

void RequestHead::Reset() {
  _scanned = 0;
  _lines = 0;
  _headEnd = 0;
  _body = 0;
  _named = 0;
  _why.clear();
}

std::string RequestHead::Refusal(Kind kind, bool timedOut) const {
  if (timedOut)
    return Answer("408 Request Timeout", "expected the whole request in time, found part of it");
  if (kind == EmptyOrigin)
    return Answer("403 Forbidden", "expected no Origin or the page's own, found an empty one");
  if (kind == LengthRequired) return Answer("411 Length Required", _why);
  if (kind == BadLength) return Answer("400 Bad Request", _why);
  if (kind == BodyTooLarge)
    return Answer("413 Payload Too Large",
                  "expected a request body of at most " + std::to_string(_caps.maxBody) +
                      " bytes, found Content-Length: " + std::to_string(_named));
  return Answer("431 Request Header Fields Too Large",
                "expected a request head of at most " + std::to_string(_caps.maxHeaderLines) +
                    " header lines and " + std::to_string(_caps.maxHeadBytes) + " bytes");
}
