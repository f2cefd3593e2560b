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
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsSpace(line[i])) ++i;
    if (i >= line.size() || line[i] == '#') break;
    std::size_t start = i;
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

std::string SessionWords::Shown(const std::string& word) {
  std::string out;
  for (char c : word) out += (c >= 0x20 && c < 0x7f) ? c : '?';
  if (out.size() > 40) out = out.substr(0, 37) + "...";
  return out;
}
