/*
 * Cuts session lines into words, classifies those words and makes raw bytes fit to show. The
 * functions work on their arguments alone, with no state between calls. The character tests
 * compare plain ASCII ranges, which keeps the result independent of the locale and leaves bytes
 * above 0x7f out of names, numbers and blanks.
 */
#include "SessionWords.h"

#include <cstddef>

namespace {

bool IsNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsNameChar(char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

}  // namespace

bool SessionWords::IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::vector<std::string> SessionWords::Split(const std::string& line) {
  return Split(line, nullptr);
}

std::vector<std::string> SessionWords::Split(const std::string& line, std::vector<int>* columns) {
  std::vector<std::string> words;
  if (columns) columns->clear();
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsSpace(line[i])) ++i;
    // Tested only where a word would start: 'a#b #c' gives the one word 'a#b'. The size test comes
    // first because trailing blanks leave i at the end.
    if (i >= line.size() || line[i] == '#') break;
    std::size_t start = i;
    if (columns) columns->push_back(static_cast<int>(start) + 1);
    while (i < line.size() && !IsSpace(line[i])) ++i;
    words.push_back(line.substr(start, i - start));
  }
  return words;
}

bool SessionWords::IsName(const std::string& word) {
  if (word.empty() || !IsNameStart(word[0])) return false;
  for (char c : word)
    if (!IsNameChar(c)) return false;
  return true;
}

bool SessionWords::ParseNumber(const std::string& word, long* value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < word.size() && word[i] == '-') {
    negative = true;
    ++i;
  }
  // Nine digits reach at most 999999999, which fits even a 32-bit long, so the loop needs no
  // overflow test. A lone '-' leaves no digits and fails here.
  if (i >= word.size() || word.size() - i > 9) return false;
  long v = 0;
  for (; i < word.size(); ++i) {
    if (word[i] < '0' || word[i] > '9') return false;
    v = v * 10 + (word[i] - '0');
  }
  *value = negative ? -v : v;
  return true;
}

bool SessionWords::IsNumber(const std::string& word) {
  long ignored = 0;
  return ParseNumber(word, &ignored);
}

std::string SessionWords::Shown(const std::string& word, std::size_t limit) {
  static const char kHex[] = "0123456789abcdef";
  if (limit < 4) limit = 4;
  std::string out;
  for (std::size_t i = 0; i < word.size(); ++i) {
    // Stop as soon as the cut is certain: a huge word costs no more than its prefix.
    if (out.size() > limit) break;
    unsigned char c = static_cast<unsigned char>(word[i]);
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  // With limit 40, fifty letters stop the loop at 41 characters, and 37 of them plus the dots make
  // 40. The cut may fall inside an escape.
  if (out.size() > limit) out = out.substr(0, limit - 3) + "...";
  return out;
}

std::size_t SessionWords::Utf8Length(const std::string& text, std::size_t i) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  const std::size_t length = c >= 0xc2 && c <= 0xdf   ? 2
                             : c >= 0xe0 && c <= 0xef ? 3
                             : c >= 0xf0 && c <= 0xf4 ? 4
                                                      : 0;
  if (length == 0 || i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k)
    if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return 0;
  const unsigned char next = static_cast<unsigned char>(text[i + 1]);
  // The second byte settles what the lead byte leaves open: ED A0 80 would decode to the surrogate
  // U+D800, E0 80 80 to an overlong zero.
  if ((c == 0xe0 && next < 0xa0) || (c == 0xed && next > 0x9f) || (c == 0xf0 && next < 0x90) ||
      (c == 0xf4 && next > 0x8f))
    return 0;
  return length;
}
