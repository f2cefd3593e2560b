#ifndef VORString_h
#define VORString_h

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
  VORString();
  VORString(const char* text);  // NOLINT: implicit like the host's strings
  VORString(const VORString& other);
  VORString(VORString&& other) noexcept;
  ~VORString();
  VORString& operator=(const VORString& other);
  VORString& operator=(VORString&& other) noexcept;
  VORString& operator=(const char* text);

  int IsNull() const;
  int GetLengthInChar() const;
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
  char* _text;  // null for the null string; a small header, then the text; shared on assignment
  int _length;
};

#endif
