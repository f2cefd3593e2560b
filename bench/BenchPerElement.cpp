/*
 * Turns two snapshots of running totals, one taken before the timing loop and one after, into
 * figures per element.
 */
#include "BenchPerElement.h"

#include "BenchHeapCounter.h"
#include "BenchNavObject.h"
#include "VORValueAllocator.h"

BenchCounts BenchCounts::Now() {
  // The host's value types allocate through their own allocator, not operator new.
  return BenchCounts{BenchNavObject::Calls(),
                     BenchHeapCounter::Allocations() + VORValueAllocator::AllocationCount()};
}

void BenchReportPerElement(benchmark::State& state, long n, const BenchCounts& before) {
  const BenchCounts after = BenchCounts::Now();
  const double elements = static_cast<double>(n);
  const double handled = elements * static_cast<double>(state.iterations());
  state.counters["elems"] = elements;
  // The library multiplies by the iterations, divides by the time and inverts: 1000 elements, 10
  // iterations and 1 ms give 100 ns.
  state.counters["t/elem"] = benchmark::Counter(
      elements, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  // A skipped case has no iterations, hence the guard.
  state.counters["calls/elem"] =
      handled > 0 ? static_cast<double>(after.calls - before.calls) / handled : 0;
  state.counters["allocs/elem"] =
      handled > 0 ? static_cast<double>(after.allocations - before.allocations) / handled : 0;
}
