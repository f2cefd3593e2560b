#ifndef VORValueMemory_h
#define VORValueMemory_h

// Host-internal helpers that put objects and standard containers on VORValueAllocator, so that
// every allocation of a value type follows its policy (never null, never a throw).

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "VORValueAllocator.h"

namespace vor_internal {

// An object on the value allocator; never null.
template <class T, class... Args>
T* NewValue(const char* what, Args&&... args) {
  void* p = VORValueAllocator::Allocate(sizeof(T), what);
  return ::new (p) T(std::forward<Args>(args)...);
}

template <class T>
void DeleteValue(T* p) {
  if (!p) return;
  p->~T();
  VORValueAllocator::Free(p);
}

// A standard allocator on the value allocator. Stateless: every instance frees what another gave.
template <class T>
struct ValueStdAllocator {
  using value_type = T;
  ValueStdAllocator() noexcept = default;
  template <class U>
  ValueStdAllocator(const ValueStdAllocator<U>&) noexcept {}  // NOLINT: conversion by design
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) {
      VORValueAllocator::OutOfMemory(static_cast<std::size_t>(-1), "a host container");
    }
    return static_cast<T*>(VORValueAllocator::Allocate(n * sizeof(T), "a host container"));
  }
  void deallocate(T* p, std::size_t) noexcept { VORValueAllocator::Free(p); }
  template <class U>
  bool operator==(const ValueStdAllocator<U>&) const noexcept { return true; }
  template <class U>
  bool operator!=(const ValueStdAllocator<U>&) const noexcept { return false; }
};

template <class T>
using ValueVector = std::vector<T, ValueStdAllocator<T>>;

}  // namespace vor_internal

#endif
