// A change of n paths in the reference host's selection (VORCSO::SetElements), against the same
// replacement written directly: a vector of referenced paths, with repeats skipped.

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "BenchCases.h"
#include "BenchRatioReporter.h"
#include "BenchWorld.h"
#include "VORCSO.h"
#include "VORCSOChangeNotification.h"
#include "VORPathElement.h"
#include "VORSubscriber.h"

namespace {

void SetPerElement(benchmark::State& state, long n) {
  state.counters["elems"] = static_cast<double>(n);
  state.counters["t/elem"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

// Counts the change events a selection publishes.
class BenchChangeCounter : public VORSubscriber {
 public:
  void OnChange(const char*, void*, VORNotification*, void*, int) { ++events; }
  long events = 0;
};

void RunSelection(benchmark::State& state, long n) {
  VORPathElement* const* first = BenchWorld::SelectionPaths(static_cast<int>(n), 0);
  VORPathElement* const* second = BenchWorld::SelectionPaths(static_cast<int>(n), 1);
  VORCSO* cso = new VORCSO;
  BenchChangeCounter* counter = new BenchChangeCounter;
  if (!cso || !counter) {
    state.SkipWithError("no selection");
    if (cso) cso->Release();
    if (counter) counter->Release();
    return;
  }
  counter->AddCallback(cso, VORCSOChangeNotification::ClassName(),
                       static_cast<VORSubscriberMethod>(&BenchChangeCounter::OnChange), nullptr);
  long changes = 0;
  bool useFirst = true;
  for (auto _ : state) {
    cso->SetElements(useFirst ? first : second, static_cast<int>(n));
    useFirst = !useFirst;
    ++changes;
  }
  if (cso->GetSize() != n) state.SkipWithError("the selection lost paths");
  SetPerElement(state, n);
  state.counters["events/change"] =
      changes ? static_cast<double>(counter->events) / static_cast<double>(changes) : 0;
  cso->Release();  // ends the subscription
  counter->Release();
}

// The replacement written directly: reference the new paths (skipping repeats), release the old.
void BaselineReplace(std::vector<VORPathElement*>& content, std::unordered_set<const void*>& seen,
                     VORPathElement* const* paths, int n) {
  std::vector<VORPathElement*> next;
  next.reserve(static_cast<std::size_t>(n));
  seen.clear();
  for (int i = 0; i < n; ++i) {
    VORPathElement* path = paths[i];
    if (!path || !seen.insert(path).second) continue;
    path->AddRef();
    next.push_back(path);
  }
  for (VORPathElement* old : content) old->Release();
  content.swap(next);
}

void RunBaseline(benchmark::State& state, long n) {
  VORPathElement* const* first = BenchWorld::SelectionPaths(static_cast<int>(n), 0);
  VORPathElement* const* second = BenchWorld::SelectionPaths(static_cast<int>(n), 1);
  std::vector<VORPathElement*> content;
  std::unordered_set<const void*> seen;
  seen.reserve(static_cast<std::size_t>(n));
  bool useFirst = true;
  for (auto _ : state) {
    BaselineReplace(content, seen, useFirst ? first : second, static_cast<int>(n));
    useFirst = !useFirst;
  }
  SetPerElement(state, n);
  for (VORPathElement* path : content) path->Release();
}

}  // namespace

void RegisterSelectionChangeBenchmarks() {
  BenchRatioReporter::SetGoal("SelectionChange", 0, 1.3);
  for (long n : BenchSelectionSizes()) {
    const std::string name = "SelectionChange/" + std::to_string(n);
    benchmark::RegisterBenchmark((name + "/lib").c_str(),
                                 [n](benchmark::State& s) { RunSelection(s, n); });
    benchmark::RegisterBenchmark((name + "/base").c_str(),
                                 [n](benchmark::State& s) { RunBaseline(s, n); });
  }
}
