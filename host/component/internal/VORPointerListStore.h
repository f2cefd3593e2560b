#ifndef VORPointerListStore_h
#define VORPointerListStore_h

// Host-internal: the storage behind every list declared with VOR_DECLARE_POINTER_LIST. A list
// made for one call and dropped after it (a hand-over makes two for each selection change) would
// otherwise allocate its storage and grow it from nothing each time, some twenty times for a
// selection of 10^6: a list that goes gives its storage back, room included, and the next list
// starts in it. A few stores are kept, and only so much room in all; the rest is freed.

#include "VORListPtr.h"

namespace vor_internal {

struct PointerListStore {
  VORListStorage row = {nullptr, 0, 0};  // first: a list's Data pointer is this row's address
  PointerListStore* nextKept = nullptr;
};

// A store for a new list, empty: one a list gave back, with its room, when one is kept, else a new
// one allocated for what (the list's name). Never null. Any thread.
PointerListStore* TakePointerListStore(const char* what);
// The store of a list that goes: kept for the next list, or freed.
void GivePointerListStore(PointerListStore* store);
// Room for at least capacity pointers (a hint: up to two million are honoured).
void ReservePointerListRoom(PointerListStore* store, int capacity);
// Appends to a full store: fourfold while small, then twofold.
void AppendGrowingPointerList(PointerListStore* store, void* element);

}  // namespace vor_internal

#endif
