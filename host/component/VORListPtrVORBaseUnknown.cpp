#include "VORListPtrVORBaseUnknown.h"

#include "VORPointerArray.h"
#include "VORValueMemory.h"

struct VORListPtrVORBaseUnknown::Data {
  vor_internal::PointerArray<VORBaseUnknown> items;
};

VORListPtrVORBaseUnknown::VORListPtrVORBaseUnknown(int initialCapacity) : _d(vor_internal::NewValue<Data>("VORListPtrVORBaseUnknown")) {
  // Only a hint: a huge one must not make construction fail. Up to two million entries (16 MB)
  // it is honoured, so that a hand-over sized from a large selection never grows.
  const int kLargestReservation = 1 << 21;
  if (initialCapacity > 0) {
    _d->items.Reserve(static_cast<std::size_t>(
        initialCapacity < kLargestReservation ? initialCapacity : kLargestReservation));
  }
}

VORListPtrVORBaseUnknown::~VORListPtrVORBaseUnknown() {
  vor_internal::DeleteValue(_d);
}

int VORListPtrVORBaseUnknown::Size() const {
  return static_cast<int>(_d->items.Size());
}

void VORListPtrVORBaseUnknown::Append(VORBaseUnknown* element) {
  _d->items.Append(element);
}

VORBaseUnknown* VORListPtrVORBaseUnknown::operator[](int position) const {
  // The size is read here rather than through Size(): an exported member is called through
  // the PLT, and this runs once per element whenever a list is walked.
  if (position < 1 || position > static_cast<int>(_d->items.Size())) return nullptr;
  return _d->items.At(static_cast<std::size_t>(position - 1));
}

void VORListPtrVORBaseUnknown::RemoveAll() {
  _d->items.Clear();
}
