#include "VORPointerListStore.h"

#include <mutex>
#include <new>

#include "VORValueMemory.h"

namespace vor_internal {

namespace {

// At most this many stores are kept, with at most this much room in all (4 M pointers, 32 MB:
// the two lists of a hand-over of two million paths).
const int kKeptStores = 8;
const std::size_t kKeptRoom = std::size_t(1) << 22;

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

}  // namespace

PointerListStore* TakePointerListStore(const char* what) {
  KeptStores& kept = Kept();
  {
    std::lock_guard<std::mutex> hold(kept.lock);
    if (PointerListStore* store = kept.first) {
      kept.first = store->nextKept;
      --kept.count;
      kept.room -= store->items.Capacity();
      store->nextKept = nullptr;
      return store;
    }
  }
  return NewValue<PointerListStore>(what);
}

void GivePointerListStore(PointerListStore* store) {
  if (!store) return;
  store->items.Clear();
  KeptStores& kept = Kept();
  {
    std::lock_guard<std::mutex> hold(kept.lock);
    if (kept.count < kKeptStores) {
      if (kept.room + store->items.Capacity() > kKeptRoom) store->items.FreeRoom();
      kept.room += store->items.Capacity();
      store->nextKept = kept.first;
      kept.first = store;
      ++kept.count;
      return;
    }
  }
  DeleteValue(store);
}

}  // namespace vor_internal
