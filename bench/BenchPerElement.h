#ifndef BenchPerElement_h
#define BenchPerElement_h

#include <benchmark/benchmark.h>

// Sets the counters of a case measured per element: "elems" (elements one iteration handles),
// "t/elem" (time per element) and "calls/elem" (calls on the benchmark's objects per element
// since callsBefore, a BenchNavObject::Calls() taken just before the timing loop).
void BenchReportPerElement(benchmark::State& state, long n, long callsBefore);

#endif
