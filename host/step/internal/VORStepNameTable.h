#ifndef VORStepNameTable_h
#define VORStepNameTable_h

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// Names of one kind of item, found by hash: the table holds each name's hash and its item's
// position, the names stay where the items keep them, so that a million names cost two flat
// arrays and no string of their own. Open addressing with linear probing, at most half full.
class VORStepNameTable {
 public:
  static uint64_t Hash(std::string_view name);

  // Room for count names, so that they go in without the table growing.
  void Reserve(size_t count);
  // The position of the item named name (nameAt(position) gives an item's name), or -1.
  template <typename NameAt>
  int Find(std::string_view name, uint64_t hash, const NameAt& nameAt) const {
    if (_slots.empty()) return -1;
    const uint32_t tag = static_cast<uint32_t>(hash);
    for (size_t at = tag & _mask;; at = (at + 1) & _mask) {
      const Slot& slot = _slots[at];
      if (slot.position < 0) return -1;
      if (slot.tag == tag && std::string_view(nameAt(slot.position)) == name) return slot.position;
    }
  }
  // Adds the item at position under a name not in the table yet, whose hash is hash.
  void Insert(uint64_t hash, int position);
  size_t Size() const { return _count; }

 private:
  struct Slot {
    uint32_t tag = 0;     // the hash's low bits, which also choose the first slot
    int32_t position = -1;  // -1: empty
  };
  void Place(const Slot& slot);

  std::vector<Slot> _slots;
  size_t _mask = 0;
  size_t _count = 0;
};

#endif
