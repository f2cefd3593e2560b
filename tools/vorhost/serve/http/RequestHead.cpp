#include "RequestHead.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "JsonText.h"

namespace {

// Only the received side is lowered, so name must be given in lower case.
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
    // Each byte is looked at once, as it comes; a CR only with the byte after it.
    const std::size_t limit = bytes.size() < _caps.maxHeadBytes ? bytes.size() : _caps.maxHeadBytes;
    std::size_t at = _checked;
    while (at < limit) {
      const unsigned char c = static_cast<unsigned char>(bytes[at]);
      if (c == '\r') {
        if (at + 1 >= limit) break;  // the LF is still to come, or lies past the cap
        if (bytes[at + 1] != '\n') return Malformed(bytes, at, "a CR alone");
        // The request line and the empty line that ends the head are lines too.
        if (++_lines > _caps.maxHeaderLines + 2) return HeadTooLarge;
        const bool requestLine = _lines == 1;
        const bool empty = at == _lineStart;
        if (requestLine ? !RequestLine(bytes, at) : !empty && !HeaderLine(bytes, at))
          return BadHead;
        at += 2;
        _lineStart = at;
        if (empty && !requestLine) {
          _headEnd = at;
          break;
        }
        continue;
      }
      if (c == '\n') return Malformed(bytes, at, "an LF alone");
      // The request line is ASCII text; a header's value may hold tabs and bytes past ASCII.
      const bool text =
          c == ' ' || (c > 0x20 && c < 0x7f) || (_lines > 0 && (c == '\t' || c >= 0x80));
      if (!text) return Malformed(bytes, at, nullptr);
      ++at;
    }
    _checked = at;
    if (!_headEnd) return bytes.size() >= _caps.maxHeadBytes ? HeadTooLarge : Incomplete;
    const Kind kind = ReadLength(bytes);
    if (kind != Whole) return kind;
  }
  return bytes.size() >= RequestBytes() ? Whole : Incomplete;
}

RequestHead::Kind RequestHead::Malformed(const std::string& bytes, std::size_t at,
                                         const char* what) {
  char shown[64];
  if (what) {
    std::snprintf(shown, sizeof shown, "%s at byte %zu", what, at);
  } else {
    std::snprintf(shown, sizeof shown, "the byte 0x%02X at byte %zu",
                  static_cast<unsigned>(static_cast<unsigned char>(bytes[at])), at);
  }
  _why = std::string(_lines == 0 ? "expected a request line of text"
                                 : "expected header lines of text") +
         " ending in CRLF, found " + shown;
  return BadHead;
}

bool RequestHead::RequestLine(const std::string& bytes, std::size_t end) {
  // METHOD SP TARGET SP HTTP/D.D (RFC 9112, section 3): a method is a token, a target has no
  // blank; the bytes are ASCII text already.
  std::size_t at = 0;
  while (at < end && IsTokenByte(bytes[at])) ++at;
  bool good = at > 0 && at < end && bytes[at] == ' ';
  const std::size_t target = ++at;
  while (good && at < end && bytes[at] != ' ') ++at;
  good = good && at > target && at < end;
  static const char kVersion[] = "HTTP/D.D";
  const std::size_t version = at + 1;
  good = good && end - version == sizeof kVersion - 1;
  for (std::size_t i = 0; good && i < sizeof kVersion - 1; ++i) {
    const char c = bytes[version + i];
    good = kVersion[i] == 'D' ? std::isdigit(static_cast<unsigned char>(c)) != 0 : c == kVersion[i];
  }
  if (!good)
    _why = "expected a request line 'METHOD TARGET HTTP/1.1', found '" +
           bytes.substr(0, std::min<std::size_t>(end, 80)) + "'";
  return good;
}

bool RequestHead::HeaderLine(const std::string& bytes, std::size_t end) {
  // NAME: VALUE, no blank before the colon; a line that begins with a blank would continue the
  // one before it, which RFC 9112 (section 5.2) has a server refuse.
  std::size_t at = _lineStart;
  while (at < end && IsTokenByte(bytes[at])) ++at;
  const bool good = at > _lineStart && at < end && bytes[at] == ':';
  if (!good)
    _why = "expected a header line 'Name: value', found '" +
           bytes.substr(_lineStart, std::min<std::size_t>(end - _lineStart, 80)) + "'";
  return good;
}

bool RequestHead::IsTokenByte(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) ||
         (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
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
  _checked = 0;
  _lineStart = 0;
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
  if (kind == BadLength || kind == BadHead) return Answer("400 Bad Request", _why);
  if (kind == BodyTooLarge)
    return Answer("413 Payload Too Large",
                  "expected a request body of at most " + std::to_string(_caps.maxBody) +
                      " bytes, found Content-Length: " + std::to_string(_named));
  return Answer("431 Request Header Fields Too Large",
                "expected a request head of at most " + std::to_string(_caps.maxHeaderLines) +
                    " header lines and " + std::to_string(_caps.maxHeadBytes) + " bytes");
}
