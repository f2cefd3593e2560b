#include "ByteRange.h"

#include <cctype>

namespace {

// Digits at text[at...] as a number, saturated at limit; false when there are none.
bool Digits(const std::string& text, std::size_t* at, std::size_t limit, std::size_t* value) {
  const std::size_t begin = *at;
  *value = 0;
  for (; *at < text.size() && std::isdigit(static_cast<unsigned char>(text[*at])); ++*at) {
    const std::size_t digit = static_cast<std::size_t>(text[*at] - '0');
    *value = *value > (limit - digit) / 10 ? limit : *value * 10 + digit;
  }
  return *at > begin;
}

}  // namespace

ByteRange::Kind ByteRange::Of(const std::string& range, std::size_t size, std::size_t* first,
                              std::size_t* end) {
  static const char kUnit[] = "bytes=";
  const std::size_t unit = sizeof kUnit - 1;
  if (range.size() <= unit) return Whole;
  for (std::size_t i = 0; i < unit; ++i)
    if (std::tolower(static_cast<unsigned char>(range[i])) != kUnit[i]) return Whole;
  // A list: the items between commas, blanks around them, empty ones left out (RFC 9110,
  // section 5.6.1). Exactly one is served.
  std::size_t at = unit;
  std::size_t begin = 0;
  std::size_t finish = 0;
  int items = 0;
  while (at <= range.size()) {
    std::size_t comma = range.find(',', at);
    if (comma == std::string::npos) comma = range.size();
    std::size_t from = at;
    std::size_t to = comma;
    while (from < to && (range[from] == ' ' || range[from] == '\t')) ++from;
    while (to > from && (range[to - 1] == ' ' || range[to - 1] == '\t')) --to;
    if (to > from) {
      ++items;
      begin = from;
      finish = to;
    }
    at = comma + 1;
  }
  if (items != 1) return Whole;  // several, or none
  // Past the size, every number means the same.
  const std::size_t limit = size + 1;
  std::size_t from = 0;
  std::size_t to = 0;
  const std::string spec = range.substr(begin, finish - begin);
  at = 0;
  const bool hasFrom = Digits(spec, &at, limit, &from);
  if (at >= spec.size() || spec[at] != '-') return Whole;
  ++at;
  const bool hasTo = Digits(spec, &at, limit, &to);
  if (at != spec.size() || (!hasFrom && !hasTo)) return Whole;  // no range
  if (!hasFrom) {
    // The last 'to' bytes; none of nothing is nothing to send.
    if (to == 0 || size == 0) return Unsatisfiable;
    *first = to >= size ? 0 : size - to;
    *end = size;
    return Part;
  }
  // One that ends before it begins is no range (RFC 9110, section 14.1.1).
  if (hasTo && to < from) return Whole;
  if (from >= size) return Unsatisfiable;
  *first = from;
  *end = hasTo && to < size ? to + 1 : size;
  return Part;
}

std::size_t ByteRange::SetAside(std::string* request, std::vector<std::string>* values) {
  const std::size_t headEnd = request->find("\r\n\r\n");
  if (headEnd == std::string::npos) return 0;
  static const char kName[] = "range:";
  const std::size_t name = sizeof kName - 1;
  std::size_t taken = 0;
  // Header lines begin after the request line's CRLF; the head ends with the empty line.
  std::size_t line = request->find("\r\n") + 2;
  std::size_t end = headEnd + 2;  // the CRLF of the last header line, moved as lines go
  while (line < end) {
    const std::size_t lineEnd = request->find("\r\n", line);
    bool range = lineEnd - line >= name;
    for (std::size_t i = 0; range && i < name; ++i)
      range = std::tolower(static_cast<unsigned char>((*request)[line + i])) == kName[i];
    if (!range) {
      line = lineEnd + 2;
      continue;
    }
    std::size_t from = line + name;
    std::size_t to = lineEnd;
    while (from < to && ((*request)[from] == ' ' || (*request)[from] == '\t')) ++from;
    while (to > from && ((*request)[to - 1] == ' ' || (*request)[to - 1] == '\t')) --to;
    values->push_back(request->substr(from, to - from));
    request->erase(line, lineEnd + 2 - line);
    taken += lineEnd + 2 - line;
    end -= lineEnd + 2 - line;
  }
  return taken;
}
