#include "VORString.h"

#include <cstring>

#include "VORValueAllocator.h"

namespace {

char* CopyText(const char* text, int length) {
  char* copy = static_cast<char*>(VORValueAllocator::Allocate(length + 1, "VORString"));
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

}  // namespace

VORString::VORString() : _text(nullptr), _length(0) {}

VORString::VORString(const char* text) : _text(nullptr), _length(0) {
  if (text) {
    _length = static_cast<int>(std::strlen(text));
    _text = CopyText(text, _length);
  }
}

VORString::VORString(const VORString& other)
    : _text(other._text ? CopyText(other._text, other._length) : nullptr), _length(other._length) {}

VORString::VORString(VORString&& other) noexcept : _text(other._text), _length(other._length) {
  other._text = nullptr;
  other._length = 0;
}

VORString::~VORString() {
  VORValueAllocator::Free(_text);
}

VORString& VORString::operator=(const VORString& other) {
  if (this != &other) {
    char* copy = other._text ? CopyText(other._text, other._length) : nullptr;
    VORValueAllocator::Free(_text);
    _text = copy;
    _length = other._length;
  }
  return *this;
}

VORString& VORString::operator=(VORString&& other) noexcept {
  if (this != &other) {
    VORValueAllocator::Free(_text);
    _text = other._text;
    _length = other._length;
    other._text = nullptr;
    other._length = 0;
  }
  return *this;
}

VORString& VORString::operator=(const char* text) {
  // Copy before freeing: text may point into this string's own buffer.
  int length = text ? static_cast<int>(std::strlen(text)) : 0;
  char* copy = text ? CopyText(text, length) : nullptr;
  VORValueAllocator::Free(_text);
  _text = copy;
  _length = length;
  return *this;
}

int VORString::IsNull() const {
  return _text == nullptr;
}

int VORString::GetLengthInChar() const {
  return _length;
}

const char* VORString::ConvertToChar() const {
  return _text ? _text : "";
}

int VORString::operator==(const VORString& other) const {
  if (!_text || !other._text) return _text == other._text;
  return _length == other._length && std::memcmp(_text, other._text, _length) == 0;
}

int VORString::operator==(const char* text) const {
  if (!_text || !text) return _text == nullptr && text == nullptr;
  return std::strcmp(_text, text) == 0;
}
