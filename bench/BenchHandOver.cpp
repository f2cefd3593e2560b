// The selection hand-over of the command base against the same job written directly: read each
// path's leaf, take its implementation object, add a reference, append to a vector; the same for
// the path; release everything afterwards. Plus the heap it costs.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <string>
#include <vector>

#include "BenchCases.h"
#include "BenchHeapCounter.h"
#include "BenchNavObject.h"
#include "BenchPerElement.h"
#include "BenchRatioReporter.h"
#include "BenchWorld.h"
#include "VORCSO.h"
#include "VORCommandDeletion.h"
#include "VORComponentAllocator.h"
#include "VORFrmEditor.h"
#include "VORHostInput.h"
#include "VORImmCmdBase.h"
#include "VORListPtrVORBaseUnknown.h"
#include "VORListPtrVORPathElement.h"
#include "VORPathElement.h"
#include "VORValueAllocator.h"

namespace {

// Opens the benchmark's editor (once) with n selected paths; the current editor, borrowed.
VORFrmEditor* EditorWithSelection(int n) {
  VORFrmEditor* editor = VORHostInput::FindEditor("bench");
  if (!editor) editor = VORHostInput::OpenEditor("bench", nullptr);
  if (!editor) return nullptr;
  VORHostInput::SetCurrentEditor(editor);
  VORCSO* cso = editor->GetCSO();
  if (cso && cso->GetSize() != n) cso->SetElements(BenchWorld::SelectionPaths(n), n);
  return editor;
}

void RunBaseline(benchmark::State& state, long n) {
  if (!EditorWithSelection(static_cast<int>(n))) {
    state.SkipWithError("no editor");
    return;
  }
  const BenchCounts counts0 = BenchCounts::Now();
  for (auto _ : state) BaselineHandOver();
  BenchReportPerElement(state, n, counts0);
}

// A command of the base whose hooks do nothing, so that what is measured is the hand-over itself.
class BenchHandOverCommand : public VORImmCmdBase {
 public:
  BenchHandOverCommand() : VORImmCmdBase(VORString("BenchHandOver")) {}
  // The hand-over as a selection change triggers it.
  void HandOver() { OnSelection(nullptr, nullptr, nullptr, nullptr, 0); }
  long objectsSeen = 0;
  long pathsSeen = 0;
  // Heap bytes in use when the second hook runs, both lists full (see RunMemory).
  std::size_t heapAtHooks = 0;
  bool sampleHeap = false;
  static std::size_t HeapInUse();

 protected:
  HRESULT CreatePanel() override { return S_OK; }
  HRESULT RunCommand(VORListPtrVORBaseUnknown* objects) override {
    objectsSeen = objects ? objects->Size() : -1;
    return S_OK;
  }
  HRESULT RunCommandWithPaths(VORListPtrVORPathElement* paths) override {
    pathsSeen = paths ? paths->Size() : -1;
    if (sampleHeap) heapAtHooks = HeapInUse();
    return S_OK;
  }
};

// The C library's heap in use, mapped blocks included: the value types allocate beside operator
// new, so only the C library sees all of it.
std::size_t BenchHandOverCommand::HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// A hand-over command over an editor whose selection holds n paths; null (the benchmark marked
// skipped) when either cannot be made.
BenchHandOverCommand* NewHandOverCommand(benchmark::State& state, long n) {
  if (!EditorWithSelection(static_cast<int>(n))) {
    state.SkipWithError("no editor");
    return nullptr;
  }
  BenchHandOverCommand* command = new BenchHandOverCommand;
  if (!command) state.SkipWithError("no command");
  return command;
}

void RunCommandBase(benchmark::State& state, long n) {
  BenchHandOverCommand* command = NewHandOverCommand(state, n);
  if (!command) return;
  command->HandOver();
  if (command->pathsSeen != n || command->objectsSeen != n)
    state.SkipWithError("the hooks did not receive the whole selection");
  const BenchCounts counts0 = BenchCounts::Now();
  for (auto _ : state) command->HandOver();
  BenchReportPerElement(state, n, counts0);
  VORCommandDeletion(command);
}

// One hand-over under the counting allocators: calls of operator new and of the host's value
// allocator, component allocations, and the heap the hand-over holds when its hooks run (both
// lists full) against what the two lists need for their n pointers.
void RunMemory(benchmark::State& state, long n) {
  BenchHandOverCommand* command = NewHandOverCommand(state, n);
  if (!command) return;
  command->HandOver();  // the first one also withdraws the subscription
  long allocations = 0;
  long components = 0;
  double heldBytes = 0;
  command->sampleHeap = true;
  for (auto _ : state) {
    const long before = VORComponentAllocator::AllocationCount();
    const long valuesBefore = VORValueAllocator::AllocationCount();
    const std::size_t heapBefore = BenchHandOverCommand::HeapInUse();
    BenchHeapCounter::StartWindow();
    command->HandOver();
    allocations = BenchHeapCounter::StopWindow().allocations +
                  (VORValueAllocator::AllocationCount() - valuesBefore);
    components = VORComponentAllocator::AllocationCount() - before;
    heldBytes = static_cast<double>(command->heapAtHooks) - static_cast<double>(heapBefore);
  }
  const double listsBytes = 2.0 * static_cast<double>(n) * sizeof(void*);
  state.counters["allocs"] = static_cast<double>(allocations);
  state.counters["allocs/elem"] = static_cast<double>(allocations) / static_cast<double>(n);
  state.counters["component_allocs"] = static_cast<double>(components);
  state.counters["held_MB"] = heldBytes / 1e6;
  state.counters["lists_MB"] = listsBytes / 1e6;
  state.counters["held/lists"] = heldBytes / listsBytes;
  VORCommandDeletion(command);
}

}  // namespace

// Two lists sized once from the selection's size. Not inlined, so that a profiler can tell its
// cost apart.
__attribute__((noinline)) void BaselineHandOver() {
  VORFrmEditor* editor = VORFrmEditor::GetCurrentEditor();
  if (!editor) return;
  VORCSO* cso = editor->GetCSO();
  if (!cso) return;
  const int n = cso->GetSize();
  std::vector<VORBaseUnknown*> objects;
  std::vector<VORPathElement*> paths;
  objects.reserve(static_cast<std::size_t>(n));
  paths.reserve(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) {
    VORPathElement* path = cso->GetElement(i);
    if (!path) continue;
    path->InitToLeafElement();
    if (VORBaseUnknown* leaf = path->NextFatherElement()) {
      if (VORBaseUnknown* impl = leaf->GetImpl(0)) {
        impl->AddRef();
        objects.push_back(impl);
      }
    }
    path->AddRef();
    paths.push_back(path);
  }
  // Where the hooks would run.
  benchmark::DoNotOptimize(objects.data());
  benchmark::DoNotOptimize(paths.data());
  benchmark::ClobberMemory();
  for (VORBaseUnknown* object : objects) object->Release();
  for (VORPathElement* path : paths) path->Release();
}

void RegisterHandOverBenchmarks() {
  // The two lists start in the storage the last hand-over left and are filled in line: within
  // a tenth of the least work at every size.
  BenchRatioReporter::SetGoal("HandOver", 1.1, 1.3);
  for (long n : BenchSelectionSizes()) {
    const std::string name = "HandOver/" + std::to_string(n);
    benchmark::RegisterBenchmark((name + "/lib").c_str(),
                                 [n](benchmark::State& s) { RunCommandBase(s, n); });
    benchmark::RegisterBenchmark((name + "/base").c_str(),
                                 [n](benchmark::State& s) { RunBaseline(s, n); });
  }
  for (long n : BenchSelectionSizes())
    benchmark::RegisterBenchmark(("Memory/HandOver/" + std::to_string(n)).c_str(),
                                 [n](benchmark::State& s) { RunMemory(s, n); })
        ->Iterations(1);
}
