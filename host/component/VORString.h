#ifndef VORString_h
#define VORString_h

#include <cstdint>

#include "VORHostExport.h"

namespace vor_internal {
struct VORStringAccess;
}

// The host's 8-bit string, with value semantics.
//
// A default-constructed string is the null string: IsNull() is non-zero, its text is "" and its
// length 0. A string made from a null pointer is null too; a string made from "" is empty but not
// null. Copies and assignments carry the null state with them. Two strings are equal when both are
// null, or both are non-null with the same text.
//
// Memory: every allocation goes through VORValueAllocator, whose policy is infallible: no call
// fails for want of memory and none throws; a shortage ends the process with a line on stderr.
// A string made from text or from another string allocates its own text; an assignment from
// another string shares that string's text, which never changes once written, and allocates
// nothing.
class VORHOST_API VORString {
 public:
  // In line, with the sharing assignment: a pick makes and drops a handful of strings (an
  // identifier, its type, a type handle) and each call into the host would cost more than the work.
  VORString() : _text(nullptr), _length(0) {}
  VORString(const char* text);  // NOLINT: implicit like the host's strings
  VORString(const VORString& other);
  VORString(VORString&& other) noexcept;
  ~VORString() {
    if (_text && --SharesOf(_text) == 0) FreeText(_text);
  }
  VORString& operator=(const VORString& other) {
    // The old share goes last, so that the rare free ends the call rather than returns into it.
    char* const old = _text;
    _length = other._length;
    if (old == other._text) return *this;
    if (other._text) ++SharesOf(other._text);
    _text = other._text;
    if (old && --SharesOf(old) == 0) FreeText(old);
    return *this;
  }
  VORString& operator=(VORString&& other) noexcept;
  VORString& operator=(const char* text);

  int IsNull() const { return _text == nullptr; }
  int GetLengthInChar() const { return _length; }
  // The text, borrowed and valid until the string changes; "" for the null string.
  const char* ConvertToChar() const;

  // Non-zero when equal (see above). Comparing with a null pointer is comparing with the null
  // string.
  int operator==(const VORString& other) const;
  int operator==(const char* text) const;
  int operator!=(const VORString& other) const { return !(*this == other); }
  int operator!=(const char* text) const { return !(*this == text); }

 private:
  friend struct vor_internal::VORStringAccess;
  // A text block starts with the count of the strings that share it.
  static std::uint32_t& SharesOf(char* block) { return *reinterpret_cast<std::uint32_t*>(block); }
  // Frees a block whose last share went; apart, as it seldom runs on a pick.
  static void FreeText(char* block);

  char* _text;  // null for the null string; a small header, then the text; shared on assignment
  int _length;
};

#endif
