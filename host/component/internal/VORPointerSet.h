#ifndef VORPointerSet_h
#define VORPointerSet_h

// Host-internal: a set of pointers in one flat array (open addressing, linear probing), for the
// membership tests a selection makes for every path of every change. It allocates only to grow,
// never per pointer, and keeps its array when emptied.

#include <cstddef>
#include <cstdint>

#include "VORValueMemory.h"

namespace vor_internal {

class PointerSet {
 public:
  std::size_t Size() const { return _count; }

  bool Contains(const void* p) const {
    if (!p || _slots.empty()) return false;
    for (std::size_t i = SlotOf(p);; i = (i + 1) & _mask) {
      if (_slots[i] == p) return true;
      if (!_slots[i]) return false;
    }
  }

  // True when p was not there yet. p is not null.
  bool Insert(const void* p) {
    if (2 * (_count + 1) > _slots.size()) Rehash(2 * (_count + 1));
    std::size_t i = SlotOf(p);
    for (; _slots[i]; i = (i + 1) & _mask)
      if (_slots[i] == p) return false;
    _slots[i] = p;
    ++_count;
    return true;
  }

  // True when p was there.
  bool Erase(const void* p) {
    if (!p || _slots.empty()) return false;
    std::size_t i = SlotOf(p);
    for (; _slots[i] != p; i = (i + 1) & _mask)
      if (!_slots[i]) return false;
    // Backward shift: move up every later entry of the run that the hole would cut off.
    for (std::size_t j = (i + 1) & _mask; _slots[j]; j = (j + 1) & _mask) {
      const std::size_t home = SlotOf(_slots[j]);
      if (((j - home) & _mask) >= ((j - i) & _mask)) {
        _slots[i] = _slots[j];
        i = j;
      }
    }
    _slots[i] = nullptr;
    --_count;
    return true;
  }

  // Empties the set and makes room for n pointers without growing on the way. members holds
  // what the set holds now (every one of them, in any order), so that a large array is not swept
  // whole to remove a few.
  template <class Members>
  void ClearFor(std::size_t n, const Members& members) {
    if (_count > 0) {
      if (8 * _count < _slots.size()) {
        for (const void* p : members) _slots[Find(p)] = nullptr;
      } else {
        for (const void*& slot : _slots) slot = nullptr;
      }
      _count = 0;
    }
    if (2 * n > _slots.size()) Rehash(2 * n);
  }

 private:
  std::size_t SlotOf(const void* p) const {
    return static_cast<std::size_t>(
        (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)) * 0x9E3779B97F4A7C15ull) >> _shift);
  }

  // The slot of p, which is in the set.
  std::size_t Find(const void* p) const {
    std::size_t i = SlotOf(p);
    while (_slots[i] != p) i = (i + 1) & _mask;
    return i;
  }

  // A power of two of at least want slots (16 at least), the entries placed anew.
  void Rehash(std::size_t want) {
    std::size_t size = 16;
    int bits = 4;
    while (size < want) {
      size *= 2;
      ++bits;
    }
    ValueVector<const void*> old;
    old.swap(_slots);
    _slots.assign(size, nullptr);
    _mask = size - 1;
    _shift = 64 - bits;
    for (const void* p : old) {
      if (!p) continue;
      std::size_t i = SlotOf(p);
      while (_slots[i]) i = (i + 1) & _mask;
      _slots[i] = p;
    }
  }

  ValueVector<const void*> _slots;  // null: free
  std::size_t _count = 0;
  std::size_t _mask = 0;
  int _shift = 64;
};

}  // namespace vor_internal

#endif
