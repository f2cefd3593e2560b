#include "VORListPtrVORBaseUnknown.h"

#include <vector>

#include "VORValueMemory.h"

struct VORListPtrVORBaseUnknown::Data {
  vor_internal::ValueVector<VORBaseUnknown*> items;
};

VORListPtrVORBaseUnknown::VORListPtrVORBaseUnknown(int initialCapacity) : _d(vor_internal::NewValue<Data>("VORListPtrVORBaseUnknown")) {
  // Only a hint: a huge one must not make construction fail. Up to two million entries (16 MB)
  // it is honoured, so that a hand-over sized from a large selection never grows.
  const int kLargestReservation = 1 << 21;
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

namespace {

// Out of line, so that an append into room already there is a store and an increment.
__attribute__((noinline)) void AppendGrowing(vor_internal::ValueVector<VORBaseUnknown*>& items,
                                             VORBaseUnknown* element) {
  items.push_back(element);
}

}  // namespace

void VORListPtrVORBaseUnknown::Append(VORBaseUnknown* element) {
  vor_internal::ValueVector<VORBaseUnknown*>& items = _d->items;
  if (items.size() < items.capacity())
    items.push_back(element);
  else
    AppendGrowing(items, element);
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
