#ifndef VORPointerList_h
#define VORPointerList_h

// Host-internal: the members of a list declared with VOR_DECLARE_POINTER_LIST, defined once for
// every element type over one kind of store.

#include "VORPointerListStore.h"

// In the list's file. The list's Data is never defined: its pointer is the list's store
// (VORPointerListStore.h), taken when the list is made and given back when it goes.
#define VOR_DEFINE_POINTER_LIST(List, Element)                                         \
  List::List(int initialCapacity)                                                      \
      : _d(reinterpret_cast<Data*>(vor_internal::TakePointerListStore(#List))) {            \
    vor_internal::ReserveHint(vor_internal::StoreOf(_d)->items, initialCapacity);                    \
  }                                                                                    \
  List::~List() {                                                                      \
    vor_internal::GivePointerListStore(vor_internal::StoreOf(_d));                                   \
  }                                                                                    \
  int List::Size() const {                                                             \
    return static_cast<int>(vor_internal::StoreOf(_d)->items.Size());                                \
  }                                                                                    \
  void List::Append(Element* element) {                                                \
    vor_internal::StoreOf(_d)->items.Append(element);                                                \
  }                                                                                    \
  Element* List::operator[](int position) const {                                      \
    return static_cast<Element*>(vor_internal::ItemAt(vor_internal::StoreOf(_d)->items, position));  \
  }                                                                                    \
  void List::RemoveAll() {                                                             \
    vor_internal::StoreOf(_d)->items.Clear();                                                        \
  }

namespace vor_internal {

// The store behind a list's Data pointer.
template <class Data>
PointerListStore* StoreOf(Data* d) {
  return reinterpret_cast<PointerListStore*>(d);
}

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
