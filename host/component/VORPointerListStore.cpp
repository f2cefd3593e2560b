#include "VORPointerListStore.h"

#include <cstring>
#include <mutex>
#include <new>

#include "VORValueAllocator.h"
#include "VORValueMemory.h"

namespace vor_internal {

namespace {

// At most this many stores are kept, with at most this much room in all (4 M pointers, 32 MB:
// the two lists of a hand-over of two million paths).
const int kKeptStores = 8;
const std::size_t kKeptRoom = std::size_t(1) << 22;
// A capacity hint is honoured up to two million entries (16 MB), so that a list sized from a
// large selection never grows; a larger one must not make construction fail.
const int kLargestReservation = 1 << 21;

struct KeptStores {
  std::mutex lock;
  PointerListStore* first = nullptr;
  int count = 0;
  std::size_t room = 0;
};

// Never destroyed (lists may go after static destructors ran), and allocates nothing: a shortage
// is reported for the list that was being made.
KeptStores& Kept() {
  alignas(KeptStores) static unsigned char storage[sizeof(KeptStores)];
  static KeptStores* kept = ::new (storage) KeptStores;
  return *kept;
}

void Grow(VORListStorage& row, std::size_t capacity) {
  if (capacity > static_cast<std::size_t>(-1) / sizeof(void*))
    VORValueAllocator::OutOfMemory(static_cast<std::size_t>(-1), "a host container");
  void** items = static_cast<void**>(
      VORValueAllocator::Allocate(capacity * sizeof(void*), "a host container"));
  if (row.size) std::memcpy(items, row.items, row.size * sizeof(void*));
  VORValueAllocator::Free(row.items);
  row.items = items;
  row.capacity = capacity;
}

void FreeRoom(VORListStorage& row) {
  VORValueAllocator::Free(row.items);
  row = {nullptr, 0, 0};
}

}  // namespace

PointerListStore* TakePointerListStore(const char* what) {
  KeptStores& kept = Kept();
  {
    std::lock_guard<std::mutex> hold(kept.lock);
    if (PointerListStore* store = kept.first) {
      kept.first = store->nextKept;
      --kept.count;
      kept.room -= store->row.capacity;
      store->nextKept = nullptr;
      return store;
    }
  }
  return NewValue<PointerListStore>(what);
}

void GivePointerListStore(PointerListStore* store) {
  if (!store) return;
  store->row.size = 0;
  KeptStores& kept = Kept();
  {
    std::lock_guard<std::mutex> hold(kept.lock);
    if (kept.count < kKeptStores) {
      if (kept.room + store->row.capacity > kKeptRoom) FreeRoom(store->row);
      kept.room += store->row.capacity;
      store->nextKept = kept.first;
      kept.first = store;
      ++kept.count;
      return;
    }
  }
  FreeRoom(store->row);
  DeleteValue(store);
}

void ReservePointerListRoom(PointerListStore* store, int capacity) {
  if (capacity <= 0) return;
  const std::size_t wanted =
      static_cast<std::size_t>(capacity < kLargestReservation ? capacity : kLargestReservation);
  if (wanted > store->row.capacity) Grow(store->row, wanted);
}

void AppendGrowingPointerList(PointerListStore* store, void* element) {
  VORListStorage& row = store->row;
  const std::size_t capacity = row.capacity;
  // Fourfold while small, then twofold: a list of 10^6 grows a dozen times, not twenty.
  if (row.size == capacity)
    Grow(row, capacity == 0 ? 64 : capacity < 4096 ? 4 * capacity : 2 * capacity);
  row.items[row.size++] = element;
}

}  // namespace vor_internal
