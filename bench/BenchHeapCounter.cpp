/*
 * Routes the global operator new and delete forms defined here through one malloc and free pair
 * that counts calls. Between StartWindow and StopWindow it also follows the live bytes and their
 * peak.
 */
#include "BenchHeapCounter.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace {

long allocations = 0;
long deallocations = 0;
bool tracking = false;
long long liveBytes = 0;  // relative to the window's start; can go negative
long long peakBytes = 0;

void* Allocate(std::size_t size) noexcept {
  // malloc(0) may return null, which the throwing forms would report as exhaustion, so a zero size
  // asks for one byte.
  void* p = std::malloc(size ? size : 1);
  if (!p) return nullptr;
  ++allocations;
  if (tracking) {
    // The usable size, not the requested one, is added because Free can read the same figure back
    // from the pointer alone.
    liveBytes += static_cast<long long>(malloc_usable_size(p));
    if (liveBytes > peakBytes) peakBytes = liveBytes;
  }
  return p;
}

void Free(void* p) noexcept {
  if (!p) return;
  ++deallocations;
  // The size has to be read before the block is freed. A block older than the window takes
  // liveBytes below zero.
  if (tracking) liveBytes -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}

}  // namespace

void BenchHeapCounter::StartWindow() {
  allocations = 0;
  deallocations = 0;
  liveBytes = 0;
  peakBytes = 0;
  tracking = true;
}

BenchHeapCounter::Window BenchHeapCounter::StopWindow() {
  // Only the byte figures stop here; the call counts run on until the next StartWindow clears
  // them.
  tracking = false;
  Window w;
  w.allocations = allocations;
  w.deallocations = deallocations;
  // The peak starts at 0 and only rises, so the unsigned cast never meets a negative value.
  w.peakBytes = static_cast<std::size_t>(peakBytes);
  return w;
}

long BenchHeapCounter::Allocations() {
  return allocations;
}

// The replacements. The throwing forms report exhaustion as the standard asks; the benchmark
// never runs out, but the host's own code may rely on the nothrow forms giving null.
void* operator new(std::size_t size) {
  void* p = Allocate(size);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size) {
  void* p = Allocate(size);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void operator delete(void* p) noexcept {
  Free(p);
}
void operator delete[](void* p) noexcept {
  Free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  Free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  Free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  Free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  Free(p);
}
