#ifndef VORPointerList_h
#define VORPointerList_h

// Host-internal: the members of a list declared with VOR_DECLARE_POINTER_LIST, defined once for
// every element type over a PointerArray.

#include "VORPointerArray.h"
#include "VORValueMemory.h"

// In the list's file, with the element's class complete.
#define VOR_DEFINE_POINTER_LIST(List, Element)                                         \
  struct List::Data {                                                                  \
    vor_internal::PointerArray<Element> items;                                         \
  };                                                                                   \
  List::List(int initialCapacity) : _d(vor_internal::NewValue<Data>(#List)) {          \
    vor_internal::ReserveHint(_d->items, initialCapacity);                             \
  }                                                                                    \
  List::~List() {                                                                      \
    vor_internal::DeleteValue(_d);                                                     \
  }                                                                                    \
  int List::Size() const {                                                             \
    return static_cast<int>(_d->items.Size());                                         \
  }                                                                                    \
  void List::Append(Element* element) {                                                \
    _d->items.Append(element);                                                         \
  }                                                                                    \
  Element* List::operator[](int position) const {                                      \
    return vor_internal::ItemAt(_d->items, position);                                  \
  }                                                                                    \
  void List::RemoveAll() {                                                             \
    _d->items.Clear();                                                                 \
  }

namespace vor_internal {

// Only a hint: a huge one must not make construction fail. Up to two million entries (16 MB) it
// is honoured, so that a hand-over sized from a large selection never grows.
template <class T>
void ReserveHint(PointerArray<T>& items, int initialCapacity) {
  const int kLargestReservation = 1 << 21;
  if (initialCapacity > 0)
    items.Reserve(static_cast<std::size_t>(
        initialCapacity < kLargestReservation ? initialCapacity : kLargestReservation));
}

// Position 1..Size(); null out of range. The size is read here rather than through the list's
// Size(): an exported member is called through the PLT, and this runs once per element
// whenever a list is walked.
template <class T>
T* ItemAt(const PointerArray<T>& items, int position) {
  if (position < 1 || position > static_cast<int>(items.Size())) return nullptr;
  return items.At(static_cast<std::size_t>(position - 1));
}

}  // namespace vor_internal

#endif
