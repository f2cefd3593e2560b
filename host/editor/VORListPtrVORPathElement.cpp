#include "VORListPtrVORPathElement.h"

#include <vector>

#include "VORValueMemory.h"

struct VORListPtrVORPathElement::Data {
  vor_internal::ValueVector<VORPathElement*> items;
};

VORListPtrVORPathElement::VORListPtrVORPathElement(int initialCapacity) : _d(vor_internal::NewValue<Data>("VORListPtrVORPathElement")) {
  // Only a hint: a huge one must not make construction fail.
  const int kLargestReservation = 1 << 16;
  if (initialCapacity > 0) {
    _d->items.reserve(static_cast<std::size_t>(
        initialCapacity < kLargestReservation ? initialCapacity : kLargestReservation));
  }
}

VORListPtrVORPathElement::~VORListPtrVORPathElement() {
  vor_internal::DeleteValue(_d);
}

int VORListPtrVORPathElement::Size() const {
  return static_cast<int>(_d->items.size());
}

void VORListPtrVORPathElement::Append(VORPathElement* element) {
  _d->items.push_back(element);
}

VORPathElement* VORListPtrVORPathElement::operator[](int position) const {
  // The size is read here rather than through Size(): an exported member is called through
  // the PLT, and this runs once per element whenever a list is walked.
  if (position < 1 || position > static_cast<int>(_d->items.size())) return nullptr;
  return _d->items[position - 1];
}

void VORListPtrVORPathElement::RemoveAll() {
  _d->items.clear();
}
