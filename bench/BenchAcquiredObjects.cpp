// Handing over the agent's acquired objects (GetImmObjectDescSelected over a set of values) and
// the simple command's action over them (ActionCommand), each against the same job written
// directly on the host's objects.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchBaselineObjects.h"
#include "BenchCases.h"
#include "BenchNavObject.h"
#include "BenchPerElement.h"
#include "BenchRatioReporter.h"
#include "BenchWorld.h"
#include "VORBaseUnknown_var.h"
#include "VORCommandDeletion.h"
#include "VORIImmUITreeNode.h"
#include "VORIZEPNavObjDesc.h"
#include "VORImmObjectDescAgent.h"
#include "VORImmSimpleCommand.h"
#include "VORListValVORBaseUnknown_var.h"
#include "VORPathElement.h"
#include "VORPathElementAgent.h"
#include "VORSO.h"

namespace {

const VORDialogBehavior kAgentBehavior = 0x800800;

void RunBaselineRead(benchmark::State& state, long n) {
  VORSO* set = BenchWorld::SelectionSet(static_cast<int>(n));
  const BenchCounts counts0 = BenchCounts::Now();
  for (auto _ : state) {
    std::vector<VORBaseUnknown_var> handles;
    BenchBaselineReadSet(set, handles);
    benchmark::DoNotOptimize(handles.data());
  }
  BenchReportPerElement(state, n, counts0);
}

void RunBaselineAction(benchmark::State& state, long n) {
  VORSO* set = BenchWorld::SelectionSet(static_cast<int>(n));
  std::vector<VORBaseUnknown_var> acquired;  // kept from one action to the next, as the command's
  // One action before the timing, as for the command: each timed action then empties a full list.
  BenchBaselineReadSet(set, acquired);
  const BenchCounts counts0 = BenchCounts::Now();
  for (auto _ : state) {
    acquired.clear();
    BenchBaselineReadSet(set, acquired);
    benchmark::DoNotOptimize(BenchBaselineCheckAll(acquired));
  }
  BenchReportPerElement(state, n, counts0);
}

void RunAgentRead(benchmark::State& state, long n) {
  VORSO* set = BenchWorld::SelectionSet(static_cast<int>(n));
  VORImmObjectDescAgent* agent =
      new VORImmObjectDescAgent(VORString("ImmersiveObject"), kAgentBehavior, nullptr, nullptr);
  if (!agent) {
    state.SkipWithError("no agent");
    return;
  }
  agent->ValuateWithSet(set);
  {
    VORListValVORBaseUnknown_var* list = new VORListValVORBaseUnknown_var;
    if (FAILED(agent->GetImmObjectDescSelected(list)) || list->Size() != n)
      state.SkipWithError("the agent did not hand over the whole set");
    delete list;
  }
  const BenchCounts counts0 = BenchCounts::Now();
  for (auto _ : state) {
    VORListValVORBaseUnknown_var* list = new VORListValVORBaseUnknown_var;
    benchmark::DoNotOptimize(agent->GetImmObjectDescSelected(list));
    delete list;
  }
  BenchReportPerElement(state, n, counts0);
  VORCommandDeletion(agent);
}

// A simple command whose RunCommand does nothing but note how many objects it was handed.
class BenchSimpleCommand : public VORImmSimpleCommand {
 public:
  BenchSimpleCommand()
      : VORImmSimpleCommand(nullptr, VORString("BenchSimple"), kAgentBehavior,
                            VORCommandModeExclusive) {}
  HRESULT RunCommand() override {
    ++runs;
    return S_OK;
  }
  VORImmObjectDescAgent* Agent() const { return ObjectAgent; }
  long runs = 0;
};

void RunAction(benchmark::State& state, long n) {
  VORSO* set = BenchWorld::SelectionSet(static_cast<int>(n));
  BenchSimpleCommand* command = new BenchSimpleCommand;
  if (!command) {
    state.SkipWithError("no command");
    return;
  }
  // The graph as the engine builds it; the agent is then valuated as an acquisition from the
  // selection would valuate it.
  command->EnsureGraphBuilt();
  VORImmObjectDescAgent* agent = command->Agent();
  if (!agent) {
    state.SkipWithError("the command has no agent");
    VORCommandDeletion(command);
    return;
  }
  agent->ValuateWithSet(set);
  command->ActionCommand(nullptr);
  if (command->runs != 1 || !command->GetAcquiredObjects() ||
      command->GetAcquiredObjects()->Size() != n)
    state.SkipWithError("RunCommand was not called with the whole set");
  const BenchCounts counts0 = BenchCounts::Now();
  for (auto _ : state) benchmark::DoNotOptimize(command->ActionCommand(nullptr));
  BenchReportPerElement(state, n, counts0);
  VORCommandDeletion(command);
}

}  // namespace

void RegisterAcquiredObjectsBenchmarks() {
  BenchRatioReporter::SetGoal("GetImmObjectDescSelected", 2.0, 1.3);
  BenchRatioReporter::SetGoal("ActionCommand", 2.0, 1.3);
  for (long n : BenchSelectionSizes()) {
    const std::string name = "GetImmObjectDescSelected/" + std::to_string(n);
    benchmark::RegisterBenchmark((name + "/lib").c_str(),
                                 [n](benchmark::State& s) { RunAgentRead(s, n); });
    benchmark::RegisterBenchmark((name + "/base").c_str(),
                                 [n](benchmark::State& s) { RunBaselineRead(s, n); });
  }
  for (long n : BenchSelectionSizes()) {
    const std::string name = "ActionCommand/" + std::to_string(n);
    benchmark::RegisterBenchmark((name + "/lib").c_str(),
                                 [n](benchmark::State& s) { RunAction(s, n); });
    benchmark::RegisterBenchmark((name + "/base").c_str(),
                                 [n](benchmark::State& s) { RunBaselineAction(s, n); });
  }
}
