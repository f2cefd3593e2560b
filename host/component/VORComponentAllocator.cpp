#include "VORComponentAllocator.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>
#include <utility>

#include "VORBaseUnknown.h"
#include "VORHost.h"
#include "VORHostInternal.h"

using vor_internal::Core;

namespace {

struct ClassTracking {
  bool on = false;
  long made = 0;
  vor_internal::ValueUnorderedMap<const VORBaseUnknown*, long> alive;  // tracked: its number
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
  if (tracking.on) tracking.alive[component] = tracking.made;
}

void vor_internal::NoteComponentGone(VORBaseUnknown* component) {
  ClassTracking& tracking = Tracking();
  if (!tracking.alive.empty()) tracking.alive.erase(component);
}

void VORComponentAllocator::TrackClasses(int on) {
  ClassTracking& tracking = Tracking();
  tracking.on = on != 0;
  if (!tracking.on) tracking.alive.clear();
}

long VORComponentAllocator::MadeCount() {
  return Tracking().made;
}

long VORComponentAllocator::VisitClassesAliveSince(long made, ClassVisitor visit, void* context) {
  vor_internal::ValueMap<vor_internal::ValueString, long> counts;
  for (const auto& entry : Tracking().alive) {
    if (entry.second <= made) continue;
    // The most derived class, as the compiler names it: the component is whole while alive,
    // but its class's code may be gone with its module (a leak outlives the unload).
    Dl_info info;
    const void* table = *reinterpret_cast<const void* const*>(entry.first);
    if (!dladdr(table, &info)) {
      ++counts[vor_internal::ValueString("(a class of a module unloaded since)")];
      continue;
    }
    const char* mangled = typeid(*entry.first).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    ++counts[vor_internal::ValueString(status == 0 && demangled ? demangled : mangled)];
    std::free(demangled);
  }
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
