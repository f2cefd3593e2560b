#ifndef BenchPerElement_h
#define BenchPerElement_h

#include <benchmark/benchmark.h>

// What a case asked of the objects and of the heap so far; taken just before a timing loop.
struct BenchCounts {
  long calls;        // BenchNavObject::Calls()
  long allocations;  // BenchHeapCounter::Allocations() and the host's value allocator
  static BenchCounts Now();
};

// Sets the counters of a case measured per element: "elems" (elements one iteration handles),
// "t/elem" (time per element), and per element since before: "calls/elem" (calls on the
// benchmark's objects) and "allocs/elem" (calls of operator new and of the host's value allocator).
void BenchReportPerElement(benchmark::State& state, long n, const BenchCounts& before);

#endif
