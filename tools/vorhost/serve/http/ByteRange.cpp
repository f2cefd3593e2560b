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
  // Past the size, every number means the same.
  const std::size_t limit = size + 1;
  std::size_t at = unit;
  std::size_t from = 0;
  std::size_t to = 0;
  const bool hasFrom = Digits(range, &at, limit, &from);
  if (at >= range.size() || range[at] != '-') return Whole;
  ++at;
  const bool hasTo = Digits(range, &at, limit, &to);
  if (at != range.size() || (!hasFrom && !hasTo)) return Whole;  // several, or no range
  if (!hasFrom) {
    // The last 'to' bytes; none of nothing is nothing to send.
    if (to == 0 || size == 0) return Unsatisfiable;
    *first = to >= size ? 0 : size - to;
    *end = size;
    return Part;
  }
  if (hasTo && to < from) return Whole;
  if (from >= size) return Unsatisfiable;
  *first = from;
  *end = hasTo && to < size ? to + 1 : size;
  return Part;
}
