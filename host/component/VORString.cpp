#include "VORString.h"

#include <cstddef>
#include <cstring>

#include "VOROutOfLine.h"
#include "VORStringText.h"
#include "VORValueAllocator.h"
#include "VORValueMemory.h"

using vor_internal::StringTextHeader;
using vor_internal::VORStringAccess;

namespace {

constexpr std::size_t kTextOffset = VORStringAccess::kTextOffset;

// A fresh block holding text, shared by no other string yet.
char* NewText(const char* text, int length) {
  char* block = static_cast<char*>(vor_internal::AllocateWithExtra(
      static_cast<std::size_t>(length) + 1, kTextOffset, "VORString"));
  StringTextHeader* header = reinterpret_cast<StringTextHeader*>(block);
  header->shares = 1;
  header->hash = 0;
  header->tableStamp = 0;
  header->tableAnswer = 0;
  std::memcpy(block + kTextOffset, text, static_cast<std::size_t>(length));
  block[kTextOffset + length] = '\0';
  return block;
}

void Unshare(char* block) {
  if (block && --reinterpret_cast<StringTextHeader*>(block)->shares == 0)
    VORStringAccess::FreeText(block);
}

uint32_t lastTableStamp = 0;

}  // namespace

// Apart: a string's last share goes rarely on a pick, and the callers that let go of a share
// (assignments, copies of identifiers) pay nothing for the freeing they seldom run.
VOR_RARELY_RUN void VORStringAccess::FreeText(char* block) {
  VORValueAllocator::Free(block);
}

static_assert(offsetof(StringTextHeader, shares) == 0, "a text block starts with its share count");

VOR_RARELY_RUN void VORString::FreeText(char* block) {
  VORValueAllocator::Free(block);
}

uint32_t vor_internal::NewTableStamp() {
  if (++lastTableStamp == 0) ++lastTableStamp;
  return lastTableStamp;
}

VORString::VORString(const char* text) : _text(nullptr), _length(0) {
  if (text) {
    _length = static_cast<int>(std::strlen(text));
    _text = NewText(text, _length);
  }
}

VORString::VORString(const VORString& other)
    : _text(other._text ? NewText(other._text + kTextOffset, other._length) : nullptr),
      _length(other._length) {}

VORString::VORString(VORString&& other) noexcept : _text(other._text), _length(other._length) {
  other._text = nullptr;
  other._length = 0;
}

VORString& VORString::operator=(VORString&& other) noexcept {
  if (this != &other) {
    Unshare(_text);
    _text = other._text;
    _length = other._length;
    other._text = nullptr;
    other._length = 0;
  }
  return *this;
}

VORString& VORString::operator=(const char* text) {
  // Copy before letting go: text may point into this string's own text.
  int length = text ? static_cast<int>(std::strlen(text)) : 0;
  char* copy = text ? NewText(text, length) : nullptr;
  Unshare(_text);
  _text = copy;
  _length = length;
  return *this;
}

const char* VORString::ConvertToChar() const {
  return _text ? _text + kTextOffset : "";
}

int VORString::operator==(const VORString& other) const {
  return VORStringAccess::Same(*this, other);
}

int VORString::operator==(const char* text) const {
  if (!_text || !text) return _text == nullptr && text == nullptr;
  return std::strcmp(_text + kTextOffset, text) == 0;
}
