/*
 * Turns the parameter text of a STEP instance into tables the importer can walk, with text that
 * does not parse refused and a reason given through why. Parse lays nested parameters out flat,
 * each list before its contents, while Parts first cuts a complex instance into names and
 * parameter texts that Parse can then take one by one. Strings come out of Parse still escaped,
 * and Decode makes UTF-8 of them as a separate step. White space and comments are passed over by
 * one helper, whose result beyond the end of the text marks an unclosed comment and has to be
 * checked by its callers.
 */
#include "VORStepParameters.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "VORStepCharacters.h"
#include "VORStepEntityIndex.h"

namespace {

// Lower-case digits give -1 as well, so Decode refuses an escape written with them.
int HexDigit(char c) {
  if (VORStepIsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Past white space and comments; text.size() + 1 for a comment that does not end.
size_t Skip(std::string_view text, size_t at) {
  while (at < text.size()) {
    if (VORStepIsSpace(text[at])) {
      ++at;
    } else if (text[at] == '/' && at + 1 < text.size() && text[at + 1] == '*') {
      const size_t close = text.find("*/", at + 2);
      if (close == std::string_view::npos) return text.size() + 1;
      at = close + 2;
    } else {
      break;
    }
  }
  return at;
}

// Appends one code point in one to four bytes: 0xE9 becomes 0xC0 | 3 and 0x80 | 0x29, that is C3
// A9. Surrogates and codes above 0x10FFFF are not looked for here; Decode rules them out
// beforehand.
void PutUtf8(uint32_t code, std::string* out) {
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out->push_back(static_cast<char>(0xC0 | code >> 6));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | code >> 12));
    out->push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | code >> 18));
    out->push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

}  // namespace

// Value 0 is a list made up for the whole text; the others follow in text order. A value's end is
// the index after its last descendant, so the next sibling is found there without visiting the
// contents. "1,(2,3)" gives five values: the outer list (end 5, count 2), 1 (end 2), the inner
// list (end 5, count 2), 2 (end 4) and 3 (end 5). After a failure the values read so far remain.
bool VORStepParameters::Parse(std::string_view text, std::vector<Value>* values, const char** why) {
  values->clear();
  values->emplace_back();
  values->back().kind = List;
  // Indices rather than pointers, since growing the vector moves the values.
  std::vector<uint32_t> open{0};  // the lists and typed parameters not yet closed
  size_t at = Skip(text, 0);
  bool expectValue = true;  // at the start of a list or after a comma
  auto fail = [&](const char* text) {
    *why = text;
    return false;
  };
  while (true) {
    if (at > text.size()) return fail("a comment that does not end");
    if (at == text.size()) {
      if (open.size() != 1) return fail("a list that does not close");
      // Empty text is a valid list of no parameters, so a missing value counts as an error only
      // after a first one: "1," fails here.
      if (expectValue && (*values)[0].count != 0) return fail("a parameter missing after ','");
      break;
    }
    const char c = text[at];
    if (!expectValue) {
      if (c == ',') {
        expectValue = true;
        at = Skip(text, at + 1);
        continue;
      }
      // The outer list has no parenthesis of its own, so a ')' with only that list open is an
      // error.
      if (c == ')' && open.size() > 1) {
        (*values)[open.back()].end = static_cast<uint32_t>(values->size());
        open.pop_back();
        at = Skip(text, at + 1);
        continue;
      }
      return fail("a parameter not followed by ',' or ')'");
    }
    // The ')' is not consumed: the next turn, no longer expecting a value, closes the list with
    // it. "(1,)" has a count of 1 and so is refused further down.
    if (c == ')' && open.size() > 1 && (*values)[open.back()].count == 0) {  // an empty list
      expectValue = false;
      continue;
    }
    // Leaves room for index + 1 in 32 bits.
    if (values->size() >= 0xfffffff0u) return fail("too many parameters");
    Value value;
    const size_t start = at;
    if (c == '#') {
      ++at;
      const size_t digits = at;
      uint64_t number = 0;
      while (at < text.size() && VORStepIsDigit(text[at])) {
        number = number * 10 + static_cast<uint64_t>(text[at] - '0');
        // Tested after each digit, so the 64-bit number cannot overflow however many digits
        // follow.
        if (number > 0x7fffffffu) return fail("a reference too large");
        ++at;
      }
      if (at == digits) return fail("a '#' without a number");
      value.kind = Reference;
      value.integer = static_cast<int64_t>(number);
    } else if (c == '\'') {
      const size_t close = VORStepEntityIndex::SkipString(text.data(), at + 1, text.size());
      if (close == std::string::npos) return fail("a string that does not end");
      value.kind = String;
      // SkipString gives the position after the closing quote, hence the 2: for 'ab' at 0 it gives
      // 4, and the text is 2 long. Doubled quotes and escapes stay in for Decode.
      value.text = text.substr(at + 1, close - at - 2);
      at = close;
    } else if (c == '"') {
      const size_t close = text.find('"', at + 1);
      if (close == std::string_view::npos) return fail("a binary that does not end");
      value.kind = Binary;
      value.text = text.substr(at + 1, close - at - 1);
      at = close + 1;
    } else if (c == '.') {
      const size_t name = ++at;
      while (at < text.size() && VORStepIsNameChar(text[at])) ++at;
      if (at == name || at >= text.size() || text[at] != '.') return fail("a bad enumeration");
      value.kind = Enumeration;
      value.text = text.substr(name, at - name);
      ++at;
    } else if (c == '$') {
      value.kind = Null;
      ++at;
    } else if (c == '*') {
      value.kind = Derived;
      ++at;
    } else if (c == '(') {
      value.kind = List;
      ++at;
    } else if (c == '+' || c == '-' || VORStepIsDigit(c)) {
      size_t end = at + 1;
      while (end < text.size() && VORStepIsDigit(text[end])) ++end;
      bool real = false;
      if (end < text.size() && text[end] == '.') {
        real = true;
        ++end;
        while (end < text.size() && VORStepIsDigit(text[end])) ++end;
        // An exponent is looked for only after a decimal point: "1E5" reads as the integer 1 and
        // then fails at the E.
        if (end < text.size() && (text[end] == 'E' || text[end] == 'e')) {
          ++end;
          if (end < text.size() && (text[end] == '+' || text[end] == '-')) ++end;
          const size_t exponent = end;
          while (end < text.size() && VORStepIsDigit(text[end])) ++end;
          if (end == exponent) return fail("a real without its exponent");
        }
      }
      // A sign needs a digit straight after it, so "-" and "-.5" both fail. The first test also
      // keeps text[at + 1] within the text.
      if (!VORStepIsDigit(text[at]) && (end == at + 1 || !VORStepIsDigit(text[at + 1])))
        return fail("a sign without a number");
      char buffer[72];
      // strtod needs a terminated string, which a view into the text is not; one byte of the
      // buffer is kept for the terminator, leaving 71 characters at most.
      if (end - at >= sizeof buffer) return fail("a number too long");
      std::memcpy(buffer, text.data() + at, end - at);
      buffer[end - at] = '\0';
      errno = 0;
      // Filled for integers too, where it may be rounded; the exact number is in integer.
      value.real = std::strtod(buffer, nullptr);
      // ERANGE also reports underflow. The size of the result tells them apart: 1.E-400 is kept as
      // about zero, 1.E400 is refused.
      if (errno == ERANGE && std::fabs(value.real) > 1.0) return fail("a number too large");
      if (!std::isfinite(value.real)) return fail("a number too large");
      if (real) {
        value.kind = Real;
      } else {
        char* stop = nullptr;
        errno = 0;
        value.integer = std::strtoll(buffer, &stop, 10);
        if (errno == ERANGE) return fail("an integer too large");
        value.kind = Integer;
      }
      at = end;
    } else if (VORStepIsNameChar(c) && !VORStepIsDigit(c)) {
      while (at < text.size() && VORStepIsNameChar(text[at])) ++at;
      value.kind = Typed;
      value.text = text.substr(start, at - start);
      at = Skip(text, at);
      if (at >= text.size() || text[at] != '(') return fail("a typed parameter without '('");
      ++at;
    } else {
      return fail("something that is no parameter");
    }
    // Counts direct children only; what lies inside a nested list is counted on that list.
    ++(*values)[open.back()].count;
    const uint32_t index = static_cast<uint32_t>(values->size());
    // Final for a plain value; for a list or typed parameter it is replaced when its ')' is met.
    value.end = index + 1;
    values->push_back(value);
    if (value.kind == List || value.kind == Typed) {
      // The outer list takes one place in open, so the nesting within the text can reach one less
      // than kMaxDepth.
      if (open.size() >= static_cast<size_t>(VORStepEntityIndex::kMaxDepth))
        return fail("parameters nested too deep");
      open.push_back(index);
      expectValue = true;
    } else {
      expectValue = false;
    }
    at = Skip(text, at);
  }
  (*values)[0].end = static_cast<uint32_t>(values->size());
  return true;
}

// "A(1)B(2,3)" gives the pairs A with "1" and B with "2,3", in text order. Both halves are views
// into text, which must outlive them.
bool VORStepParameters::Parts(std::string_view text,
                              std::vector<std::pair<std::string_view, std::string_view>>* parts,
                              const char** why) {
  parts->clear();
  size_t at = Skip(text, 0);
  while (at < text.size()) {
    const size_t name = at;
    while (at < text.size() && VORStepIsNameChar(text[at])) ++at;
    if (at == name) {
      *why = "a part of a complex instance without a name";
      return false;
    }
    const std::string_view partName = text.substr(name, at - name);
    at = Skip(text, at);
    if (at >= text.size() || text[at] != '(') {
      *why = "a part of a complex instance without parameters";
      return false;
    }
    // Gives the position of the matching ')', so nested lists stay whole within the part. On
    // failure the reason is left to this call, which is handed why.
    const size_t close = VORStepEntityIndex::SkipParameters(text.data(), at + 1, text.size(), why);
    if (close == std::string::npos) return false;
    parts->emplace_back(partName, text.substr(at + 1, close - at - 1));
    at = Skip(text, close + 1);
  }
  // The loop ends both at the end of the text and one past it; only the latter means an unclosed
  // comment.
  if (at > text.size()) {
    *why = "a comment that does not end";
    return false;
  }
  if (parts->empty()) {
    *why = "a complex instance without parts";
    return false;
  }
  return true;
}

// Expects the string without its outer quotes, as Parse stores it. On false, utf8 may hold the
// part decoded so far.
bool VORStepParameters::Decode(std::string_view raw, std::string* utf8) {
  utf8->clear();
  size_t at = 0;
  auto hex = [&](size_t from, size_t digits, uint32_t* value) {
    if (from + digits > raw.size()) return false;
    *value = 0;
    for (size_t i = 0; i < digits; ++i) {
      const int digit = HexDigit(raw[from + i]);
      if (digit < 0) return false;
      *value = *value << 4 | static_cast<uint32_t>(digit);
    }
    return true;
  };
  while (at < raw.size()) {
    const unsigned char c = static_cast<unsigned char>(raw[at]);
    if (c >= 0x80) return false;
    if (c == '\n' || c == '\r') {  // a long string broken over lines: the breaks are no text
      ++at;
      continue;
    }
    if (c == '\'') {
      // Within a string an apostrophe is written twice, so a single one is refused.
      if (at + 1 >= raw.size() || raw[at + 1] != '\'') return false;
      utf8->push_back('\'');
      at += 2;
      continue;
    }
    if (c != '\\') {
      utf8->push_back(static_cast<char>(c));
      ++at;
      continue;
    }
    const std::string_view rest = raw.substr(at);
    uint32_t code = 0;
    if (rest.compare(0, 2, "\\\\") == 0) {
      utf8->push_back('\\');
      at += 2;
    } else if (rest.compare(0, 3, "\\S\\") == 0 && rest.size() >= 4) {
      const unsigned char next = static_cast<unsigned char>(rest[3]);
      if (next >= 0x80) return false;
      // The character after the escape stands for the one 128 higher: \S\i is 0x69 + 0x80 = 0xE9,
      // an e with an acute accent.
      PutUtf8(next + 0x80u, utf8);
      at += 4;
    } else if (rest.compare(0, 3, "\\X\\") == 0) {
      if (!hex(at + 3, 2, &code)) return false;
      PutUtf8(code, utf8);
      at += 5;
    } else if (rest.compare(0, 4, "\\X2\\") == 0 || rest.compare(0, 4, "\\X4\\") == 0) {
      const size_t digits = rest[2] == '2' ? 4 : 8;
      at += 4;
      uint32_t pending = 0;  // a high surrogate waiting for its low one
      while (at < raw.size() && raw[at] != '\\') {
        if (!hex(at, digits, &code)) return false;
        at += digits;
        if (digits == 4 && code >= 0xD800 && code < 0xDC00) {
          if (pending) return false;
          pending = code;
          continue;
        }
        if (digits == 4 && code >= 0xDC00 && code < 0xE000) {
          if (!pending) return false;
          // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
          code = 0x10000 + ((pending - 0xD800) << 10) + (code - 0xDC00);
          pending = 0;
        } else if (pending || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) {
          // Reached by a high surrogate followed by an ordinary unit, and by any surrogate within
          // \X4\, where pairs have no place.
          return false;
        }
        if (code == 0) return false;
        PutUtf8(code, utf8);
      }
      // Also catches a run that stops at the end of the string, or on a high surrogate still
      // waiting.
      if (pending || raw.compare(at, 4, "\\X0\\") != 0) return false;
      at += 4;
    } else {
      return false;  // \P?\ (a code page) and what is no escape
    }
  }
  return true;
}
