// A change of n paths in the reference host's selection (VORCSO::SetElements), against the same
// replacement written directly: a vector of referenced paths, with repeats skipped through a flat
// table.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "BenchCases.h"
#include "BenchNavObject.h"
#include "BenchPerElement.h"
#include "BenchRatioReporter.h"
#include "BenchWorld.h"
#include "VORCSO.h"
#include "VORCSOChangeNotification.h"
#include "VORPathElement.h"
#include "VORSubscriber.h"

namespace {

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
  const BenchCounts counts0 = BenchCounts::Now();
  for (auto _ : state) {
    cso->SetElements(useFirst ? first : second, static_cast<int>(n));
    useFirst = !useFirst;
    ++changes;
  }
  if (cso->GetSize() != n) state.SkipWithError("the selection lost paths");
  BenchReportPerElement(state, n, counts0);
  state.counters["events/change"] =
      changes ? static_cast<double>(counter->events) / static_cast<double>(changes) : 0;
  cso->Release();  // ends the subscription
  counter->Release();
}

// The replacement written directly: reference the new paths (skipping repeats), release the old.
// Repeats are found with a flat open-addressing table of pointers, cleared for each change, so
// that the membership test allocates nothing per path.
class BaselineSelection {
 public:
  explicit BaselineSelection(int capacity) {
    std::size_t slots = 16;
    while (slots < 2 * static_cast<std::size_t>(capacity)) slots *= 2;
    _slots.assign(slots, nullptr);
    _content.reserve(static_cast<std::size_t>(capacity));
    _next.reserve(static_cast<std::size_t>(capacity));
  }
  ~BaselineSelection() {
    for (VORPathElement* path : _content) path->Release();
  }

  void Replace(VORPathElement* const* paths, int n) {
    std::fill(_slots.begin(), _slots.end(), nullptr);
    _next.clear();
    for (int i = 0; i < n; ++i) {
      VORPathElement* path = paths[i];
      if (!path || !Insert(path)) continue;
      path->AddRef();
      _next.push_back(path);
    }
    for (VORPathElement* old : _content) old->Release();
    _content.swap(_next);
  }
  std::size_t Size() const { return _content.size(); }

 private:
  // True when path was not in the table yet.
  bool Insert(const void* path) {
    const std::size_t mask = _slots.size() - 1;
    std::size_t slot = (reinterpret_cast<std::uintptr_t>(path) >> 4) * 0x9E3779B97F4A7C15ull & mask;
    while (_slots[slot]) {
      if (_slots[slot] == path) return false;
      slot = (slot + 1) & mask;
    }
    _slots[slot] = path;
    return true;
  }

  std::vector<const void*> _slots;
  std::vector<VORPathElement*> _content;
  std::vector<VORPathElement*> _next;
};

void RunBaseline(benchmark::State& state, long n) {
  VORPathElement* const* first = BenchWorld::SelectionPaths(static_cast<int>(n), 0);
  VORPathElement* const* second = BenchWorld::SelectionPaths(static_cast<int>(n), 1);
  BaselineSelection selection(static_cast<int>(n));
  bool useFirst = true;
  const BenchCounts counts0 = BenchCounts::Now();
  for (auto _ : state) {
    selection.Replace(useFirst ? first : second, static_cast<int>(n));
    useFirst = !useFirst;
  }
  if (static_cast<long>(selection.Size()) != n) state.SkipWithError("the baseline lost paths");
  BenchReportPerElement(state, n, counts0);
}

}  // namespace

void RegisterSelectionChangeBenchmarks() {
  BenchRatioReporter::SetGoal("SelectionChange", 1.3, 0);
  // The selection's own table and lists, once grown, serve every later change: nothing per path
  // (the change event's dispatch allocates once per change, a thousandth of a path at 10^3).
  BenchRatioReporter::SetAllocationGoal("SelectionChange", 0.01);
  for (long n : BenchSelectionSizes()) {
    const std::string name = "SelectionChange/" + std::to_string(n);
    benchmark::RegisterBenchmark((name + "/lib").c_str(),
                                 [n](benchmark::State& s) { RunSelection(s, n); });
    benchmark::RegisterBenchmark((name + "/base").c_str(),
                                 [n](benchmark::State& s) { RunBaseline(s, n); });
  }
}
