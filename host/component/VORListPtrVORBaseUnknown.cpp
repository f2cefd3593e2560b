#include "VORListPtrVORBaseUnknown.h"

#include <vector>

#include "VORValueMemory.h"

struct VORListPtrVORBaseUnknown::Data {
  vor_internal::ValueVector<VORBaseUnknown*> items;
};

VORListPtrVORBaseUnknown::VORListPtrVORBaseUnknown(int initialCapacity) : _d(vor_internal::NewValue<Data>("VORListPtrVORBaseUnknown")) {
  // Only a hint: a huge one must not make construction fail.
  const int kLargestReservation = 1 << 16;
  if (initialCapacity > 0) {
    _d->items.reserve(static_cast<std::size_t>(
        initialCapacity < kLargestReservation ? initialCapacity : kLargestReservation));
  }
}

VORListPtrVORBaseUnknown::~VORListPtrVORBaseUnknown() {
  vor_internal::DeleteValue(_d);
}

int VORListPtrVORBaseUnknown::Size() const {
  return static_cast<int>(_d->items.size());
}

void VORListPtrVORBaseUnknown::Append(VORBaseUnknown* element) {
  _d->items.push_back(element);
}

VORBaseUnknown* VORListPtrVORBaseUnknown::operator[](int position) const {
  // The size is read here rather than through Size(): an exported member is called through
  // the PLT, and this runs once per element whenever a list is walked.
  if (position < 1 || position > static_cast<int>(_d->items.size())) return nullptr;
  return _d->items[position - 1];
}

void VORListPtrVORBaseUnknown::RemoveAll() {
  _d->items.clear();
}
