#include "VORComponentAllocator.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <typeinfo>
#include <utility>

#include "VORBaseUnknown.h"
#include "VORHost.h"
#include "VORHostInternal.h"
#include "VORValueAllocator.h"

using vor_internal::Core;

namespace {

// The components tracked, by address, with their numbers: open addressing with linear probing
// in a power of two of slots at most half full, so that a component made costs a probe or two of
// one array and no allocation of its own (a node a component made the host thread wait on the
// tracking for as long as on the rest of a 10^5-part import).
struct AliveTable {
  struct Slot {
    const VORBaseUnknown* component;  // null: free
    long made;
  };

  bool Empty() const { return size == 0; }

  void Put(const VORBaseUnknown* component, long made) {
    if (2 * (size + 1) > capacity) Grow();
    std::size_t at = Home(component);
    while (slots[at].component && slots[at].component != component) at = (at + 1) & (capacity - 1);
    if (!slots[at].component) ++size;
    slots[at] = Slot{component, made};
  }

  void Erase(const VORBaseUnknown* component) {
    if (size == 0) return;
    const std::size_t mask = capacity - 1;
    std::size_t hole = Home(component);
    while (slots[hole].component != component) {
      if (!slots[hole].component) return;  // not tracked
      hole = (hole + 1) & mask;
    }
    // Each slot after the hole that may sit there (its home lies cyclically at or before the
    // hole) moves back, so that every search still finds its component before a free slot.
    for (std::size_t next = (hole + 1) & mask; slots[next].component; next = (next + 1) & mask) {
      const std::size_t home = Home(slots[next].component);
      if (((next - home) & mask) >= ((next - hole) & mask)) {
        slots[hole] = slots[next];
        hole = next;
      }
    }
    slots[hole].component = nullptr;
    --size;
  }

  void Clear() {
    VORValueAllocator::Free(slots);
    slots = nullptr;
    capacity = 0;
    size = 0;
  }

  template <typename Visit>
  void ForEach(Visit visit) const {
    for (std::size_t i = 0; i < capacity; ++i)
      if (slots[i].component) visit(slots[i].component, slots[i].made);
  }

 private:
  std::size_t Home(const VORBaseUnknown* component) const {
    // Addresses share their low bits: mixed, so that neighbours do not crowd one run of slots.
    std::uint64_t x = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(component));
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return static_cast<std::size_t>(x) & (capacity - 1);
  }

  void Grow() {
    Slot* old = slots;
    const std::size_t oldCapacity = capacity;
    capacity = capacity ? 2 * capacity : 1024;
    slots = static_cast<Slot*>(VORValueAllocator::Allocate(capacity * sizeof(Slot), "the class tracking"));
    std::memset(slots, 0, capacity * sizeof(Slot));
    size = 0;
    for (std::size_t i = 0; i < oldCapacity; ++i)
      if (old[i].component) Put(old[i].component, old[i].made);
    VORValueAllocator::Free(old);
  }

  Slot* slots = nullptr;
  std::size_t capacity = 0;
  std::size_t size = 0;
};

struct ClassTracking {
  bool on = false;
  long made = 0;
  AliveTable alive;  // tracked: its number
};

// Never destroyed: components of modules may go at exit, after any static of this file.
ClassTracking& Tracking() {
  static ClassTracking* tracking = vor_internal::NewValue<ClassTracking>("the class tracking");
  return *tracking;
}

}  // namespace

void vor_internal::NoteComponentMade(VORBaseUnknown* component) {
  ClassTracking& tracking = Tracking();
  ++tracking.made;
  if (tracking.on) tracking.alive.Put(component, tracking.made);
}

void vor_internal::NoteComponentGone(VORBaseUnknown* component) {
  ClassTracking& tracking = Tracking();
  if (!tracking.alive.Empty()) tracking.alive.Erase(component);
}

void VORComponentAllocator::TrackClasses(int on) {
  ClassTracking& tracking = Tracking();
  tracking.on = on != 0;
  if (!tracking.on) tracking.alive.Clear();
}

long VORComponentAllocator::MadeCount() {
  return Tracking().made;
}

long VORComponentAllocator::VisitClassesAliveSince(long made, ClassVisitor visit, void* context) {
  vor_internal::ValueMap<vor_internal::ValueString, long> counts;
  Tracking().alive.ForEach([&](const VORBaseUnknown* component, long number) {
    if (number <= made) return;
    // The most derived class, as the compiler names it: the component is whole while alive,
    // but its class's code may be gone with its module (a leak outlives the unload).
    Dl_info info;
    const void* table = *reinterpret_cast<const void* const*>(component);
    if (!dladdr(table, &info)) {
      ++counts[vor_internal::ValueString("(a class of a module unloaded since)")];
      return;
    }
    const char* mangled = typeid(*component).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    ++counts[vor_internal::ValueString(status == 0 && demangled ? demangled : mangled)];
    std::free(demangled);
  });
  vor_internal::ValueVector<std::pair<long, const vor_internal::ValueString*>> order;
  for (const auto& count : counts) order.emplace_back(count.second, &count.first);
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  if (visit)
    for (const auto& entry : order) visit(context, entry.second->c_str(), entry.first);
  return static_cast<long>(order.size());
}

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
