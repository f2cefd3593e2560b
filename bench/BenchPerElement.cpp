#include "BenchPerElement.h"

#include "BenchNavObject.h"

void BenchReportPerElement(benchmark::State& state, long n, long callsBefore) {
  const double elements = static_cast<double>(n);
  const double handled = elements * static_cast<double>(state.iterations());
  state.counters["elems"] = elements;
  state.counters["t/elem"] = benchmark::Counter(
      elements, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["calls/elem"] =
      handled > 0 ? static_cast<double>(BenchNavObject::Calls() - callsBefore) / handled : 0;
}
