#ifndef VORPointerArray_h
#define VORPointerArray_h

// Host-internal: the array behind the host's lists of raw pointers. A hand-over appends to two
// of them and reads them back for every path, through calls a module cannot inline: an append
// into room already there is one comparison and one store, and growth stays out of line.

#include <cstddef>
#include <cstring>

#include "VOROutOfLine.h"
#include "VORValueAllocator.h"

namespace vor_internal {

template <class T>
class PointerArray {
 public:
  PointerArray() = default;
  PointerArray(const PointerArray&) = delete;
  PointerArray& operator=(const PointerArray&) = delete;
  ~PointerArray() { VORValueAllocator::Free(_items); }

  std::size_t Size() const { return _size; }
  std::size_t Capacity() const { return _capacity; }
  T* At(std::size_t index) const { return _items[index]; }

  void Append(T* element) {
    if (__builtin_expect(_size != _capacity, 1)) {
      _items[_size++] = element;
      return;
    }
    AppendGrowing(element);  // apart: an append into room already there costs one store
  }
  void Reserve(std::size_t capacity) {
    if (capacity > _capacity) Grow(capacity);
  }
  void Clear() { _size = 0; }
  // Empties the array and gives its room back.
  void FreeRoom() {
    VORValueAllocator::Free(_items);
    _items = nullptr;
    _size = 0;
    _capacity = 0;
  }

 private:
  VOR_OUT_OF_LINE void AppendGrowing(T* element) {
    // Fourfold while small, then twofold: a list of 10^6 grows a dozen times, not twenty.
    Grow(_capacity == 0 ? 64 : _capacity < 4096 ? 4 * _capacity : 2 * _capacity);
    _items[_size++] = element;
  }

  VOR_OUT_OF_LINE void Grow(std::size_t capacity) {
    if (capacity > static_cast<std::size_t>(-1) / sizeof(T*))
      VORValueAllocator::OutOfMemory(static_cast<std::size_t>(-1), "a host container");
    T** items =
        static_cast<T**>(VORValueAllocator::Allocate(capacity * sizeof(T*), "a host container"));
    if (_size) std::memcpy(items, _items, _size * sizeof(T*));
    VORValueAllocator::Free(_items);
    _items = items;
    _capacity = capacity;
  }

  T** _items = nullptr;
  std::size_t _size = 0;
  std::size_t _capacity = 0;
};

}  // namespace vor_internal

#endif
