#include "VORComponentAllocator.h"

#include <cstdlib>

#include "VORHost.h"
#include "VORHostInternal.h"

using vor_internal::Core;

long VORComponentAllocator::LiveComponents() {
  return Core().liveComponents;
}

// Counts every request, including the ones that failed, so that a sweep over 1..AllocationCount()
// of a clean run reaches every allocation of the road.
long VORComponentAllocator::AllocationCount() {
  return Core().allocationCount;
}

void VORComponentAllocator::FailNthAllocation(long n) {
  Core().failNthCountdown = n > 0 ? n : 0;
}

void VORComponentAllocator::FailFromNthAllocation(long n) {
  vor_internal::CoreState& core = Core();
  core.failFromCountdown = n > 0 ? n : 0;
  core.failSticky = false;
}

long VORComponentAllocator::InjectedFailures() {
  return Core().injectedFailures;
}

long VORComponentAllocator::PendingNthFailure() {
  return Core().failNthCountdown;
}

long VORComponentAllocator::PendingFailuresFrom() {
  const vor_internal::CoreState& core = Core();
  return core.failSticky ? 1 : core.failFromCountdown;
}

void* VORComponentAllocator::Allocate(std::size_t size) {
  vor_internal::CoreState& core = Core();
  ++core.allocationCount;
  bool fail = false;
  if (core.failNthCountdown > 0 && --core.failNthCountdown == 0) fail = true;
  if (core.failFromCountdown > 0 && --core.failFromCountdown == 0) core.failSticky = true;
  if (core.failSticky) fail = true;
  if (fail) {
    ++core.injectedFailures;
    return nullptr;
  }
  // malloc(0) may give null; a component always has at least its vtable, but stay safe.
  void* p = std::malloc(size ? size : 1);
  if (p) ++core.liveComponents;
  return p;
}

void VORComponentAllocator::Free(void* p) {
  if (!p) return;
  vor_internal::CoreState& core = Core();
  if (core.liveComponents <= 0) {
    // Freeing more than was allocated: keep the counter meaningful and say so.
    VORHost::ReportFault("VORComponentAllocator::Free without a live component");
  } else {
    --core.liveComponents;
  }
  std::free(p);
}
