#ifndef VORPointerList_h
#define VORPointerList_h

// Host-internal: the members of a list declared with VOR_DECLARE_POINTER_LIST that are not in line,
// defined once for every element type over one kind of store.

#include "VORPointerListStore.h"

// In the list's file. The list's Data is never defined: its pointer is the list's store
// (VORPointerListStore.h), taken when the list is made and given back when it goes.
#define VOR_DEFINE_POINTER_LIST(List, Element)                                        \
  List::List(int initialCapacity)                                                     \
      : _d(reinterpret_cast<Data*>(vor_internal::TakePointerListStore(#List))) {      \
    vor_internal::ReservePointerListRoom(vor_internal::StoreOf(_d), initialCapacity); \
  }                                                                                   \
  List::~List() {                                                                     \
    vor_internal::GivePointerListStore(vor_internal::StoreOf(_d));                    \
  }                                                                                   \
  void List::AppendGrowing(Element* element) {                                        \
    vor_internal::AppendGrowingPointerList(vor_internal::StoreOf(_d), element);       \
  }                                                                                   \
  void List::RemoveAll() {                                                            \
    Storage()->size = 0;                                                              \
  }

namespace vor_internal {

// The store behind a list's Data pointer.
template <class Data>
PointerListStore* StoreOf(Data* d) {
  return reinterpret_cast<PointerListStore*>(d);
}

}  // namespace vor_internal

#endif
