#ifndef VORStringText_h
#define VORStringText_h

// Host-internal: how a VORString keeps its text, for the string itself and for the host's tables
// that look strings up by name without copying them.
//
// A small header and the text live in one allocation, the header first; a string points at the
// start of its block, as a leak checker expects of a block's owner. The header holds a count of
// the strings that share the text (assignment shares; the text never changes once written), a
// hash of it, computed on first need and kept, and the last answer a name table gave for it,
// valid while that table is unchanged.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "VORString.h"

namespace vor_internal {

struct StringTextHeader {
  uint32_t shares;      // strings pointing at this text
  uint32_t hash;        // 0 until computed
  uint32_t tableStamp;  // the stamp of the table state that answered; 0: none
  int32_t tableAnswer;  // what that table answered (its own meaning)
};

// A stamp never given before (never 0): a table takes a new one whenever it changes, so that an
// answer kept with a text is used only while the table that gave it stays as it was.
uint32_t NewTableStamp();

// A hash of length bytes of text, never 0: eight bytes a step.
inline uint32_t HashText(const char* text, std::size_t length) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ length;
  std::size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, text + i, 8);
    h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
  }
  if (i < length) {
    uint64_t word = 0;
    std::memcpy(&word, text + i, length - i);
    h = (h ^ word) * 0x94D049BB133111EBull;
  }
  h ^= h >> 29;
  const uint32_t folded = static_cast<uint32_t>(h ^ (h >> 32));
  return folded ? folded : 1;
}

// Read access to a string's representation; the string declares it a friend. The string's
// pointer is to its block: the header, then the text.
struct VORStringAccess {
  static constexpr std::size_t kTextOffset = sizeof(StringTextHeader);
  static const char* Text(const VORString& s) {  // null for the null string
    return s._text ? s._text + kTextOffset : nullptr;
  }
  static int Length(const VORString& s) { return s._length; }
  static StringTextHeader* HeaderOf(const VORString& s) {  // s is not null
    return reinterpret_cast<StringTextHeader*>(s._text);
  }
  // Equal as VORString::operator== has it, without a call.
  // The length first: names in a list mostly differ in it, and the null string's is 0.
  static bool Same(const VORString& a, const VORString& b) {
    if (a._length != b._length) return false;
    if (a._text == b._text) return true;
    if (!a._text || !b._text) return false;
    return std::memcmp(a._text + kTextOffset, b._text + kTextOffset,
                       static_cast<std::size_t>(a._length)) == 0;
  }
  // Frees a text whose last share went; out of line.
  static void FreeText(char* block);
  // The text's hash, computed once per text; 0 for the null string.
  static uint32_t Hash(const VORString& s) {
    if (!s._text) return 0;
    StringTextHeader* header = HeaderOf(s);
    if (!header->hash) header->hash = HashText(Text(s), static_cast<std::size_t>(s._length));
    return header->hash;
  }
};

}  // namespace vor_internal

#endif
