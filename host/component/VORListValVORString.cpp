#include "VORListValVORString.h"

#include <vector>

#include "VORValueMemory.h"

struct VORListValVORString::Data {
  vor_internal::ValueVector<VORString> items;
};

VORListValVORString::VORListValVORString() : _d(vor_internal::NewValue<Data>("VORListValVORString")) {}

VORListValVORString::VORListValVORString(const VORListValVORString& other)
    : _d(vor_internal::NewValue<Data>("VORListValVORString", *other._d)) {}

VORListValVORString& VORListValVORString::operator=(const VORListValVORString& other) {
  if (this != &other) _d->items = other._d->items;
  return *this;
}

VORListValVORString::~VORListValVORString() {
  vor_internal::DeleteValue(_d);
}

int VORListValVORString::Size() const {
  return static_cast<int>(_d->items.size());
}

void VORListValVORString::Append(const VORString& value) {
  _d->items.push_back(value);
}

void VORListValVORString::Append(const VORListValVORString& other) {
  // Appending a list to itself: copy the count first, and index, since push_back may reallocate.
  std::size_t count = other._d->items.size();
  _d->items.reserve(_d->items.size() + count);
  for (std::size_t i = 0; i < count; ++i) _d->items.push_back(other._d->items[i]);
}

int VORListValVORString::Locate(const VORString& value, int from) const {
  int size = Size();
  if (from < 1 || from > size) return 0;
  for (int i = from; i <= size; ++i) {
    if (_d->items[i - 1] == value) return i;
  }
  return 0;
}

const VORString& VORListValVORString::operator[](int position) const {
  static const VORString nullString;
  if (position < 1 || position > Size()) return nullString;
  return _d->items[position - 1];
}

void VORListValVORString::RemoveAll() {
  _d->items.clear();
}
