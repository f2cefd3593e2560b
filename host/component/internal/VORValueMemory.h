#ifndef VORValueMemory_h
#define VORValueMemory_h

// Host-internal helpers that put objects and standard containers on VORValueAllocator, so that
// every allocation of a value type follows its policy (never null, never a throw).

#include <cstddef>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "VORValueAllocator.h"

namespace vor_internal {

// bytes for what followed by extra bytes of the caller's own bookkeeping, in one allocation
// counted once; a shortage names bytes, what the value itself asked for. Never null; freed with
// VORValueAllocator::Free.
void* AllocateWithExtra(std::size_t bytes, std::size_t extra, const char* what) noexcept;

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

// The host's containers, on the value allocator.
template <class T>
using ValueVector = std::vector<T, ValueStdAllocator<T>>;
using ValueString = std::basic_string<char, std::char_traits<char>, ValueStdAllocator<char>>;
template <class K, class V, class Less = std::less<K>>
using ValueMap = std::map<K, V, Less, ValueStdAllocator<std::pair<const K, V>>>;
template <class K, class Hash = std::hash<K>, class Eq = std::equal_to<K>>
using ValueUnorderedSet = std::unordered_set<K, Hash, Eq, ValueStdAllocator<K>>;
template <class K, class V, class Hash = std::hash<K>, class Eq = std::equal_to<K>>
using ValueUnorderedMap =
    std::unordered_map<K, V, Hash, Eq, ValueStdAllocator<std::pair<const K, V>>>;

template <class T>
struct ValueDeleter {
  void operator()(T* p) const noexcept { DeleteValue(p); }
};
template <class T>
using ValueUniquePtr = std::unique_ptr<T, ValueDeleter<T>>;

// A shared object whose control block and body come from the value allocator.
template <class T, class... Args>
std::shared_ptr<T> MakeSharedValue(Args&&... args) {
  return std::allocate_shared<T>(ValueStdAllocator<T>(), std::forward<Args>(args)...);
}

inline ValueString ValueToString(long value) {
  char text[24];
  std::snprintf(text, sizeof text, "%ld", value);
  return ValueString(text);
}

}  // namespace vor_internal

#endif
