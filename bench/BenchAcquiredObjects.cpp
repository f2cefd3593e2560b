// Handing over the agent's acquired objects (GetImmObjectDescSelected over a set of values) and
// the simple command's action over them (ActionCommand), each against the same job written
// directly on the host's objects.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchCases.h"
#include "BenchNavObject.h"
#include "BenchPerElement.h"
#include "BenchRatioReporter.h"
#include "BenchWorld.h"
#include "VORBaseUnknown_var.h"
#include "VORCommandDeletion.h"
#include "VORIImmUITreeNode.h"
#include "VORIZEPNavObjDesc.h"
#include "VORListValVORBaseUnknown_var.h"
#include "VORPathElement.h"
#include "VORPathElementAgent.h"
#include "VORSO.h"

#if __has_include("VORImmObjectDescAgent.h")
#include "VORImmObjectDescAgent.h"
#define BENCH_HAVE_AGENT 1
#endif
#if __has_include("VORImmSimpleCommand.h")
#include "VORImmObjectDescAgent.h"
#include "VORImmSimpleCommand.h"
#define BENCH_HAVE_SIMPLE_COMMAND 1
#endif

namespace {

const VORDialogBehavior kAgentBehavior = 0x800800;

// The agent's reading of a set of values, written directly: each path's tree-node leaf, else its
// descriptor, appended as a handle.
void BaselineReadSet(VORSO* set, std::vector<VORBaseUnknown_var>& out) {
  const int n = set->GetSize();
  for (int i = 0; i < n; ++i) {
    VORPathElement* path = (*set)[i];
    if (!path) continue;
    path->InitToLeafElement();
    VORBaseUnknown* leaf = path->NextFatherElement();
    if (!leaf) continue;
    void* node = nullptr;
    if (SUCCEEDED(leaf->QueryInterface(IID_VORIImmUITreeNode, &node)) && node) {
      static_cast<VORBaseUnknown*>(node)->Release();
      out.emplace_back(leaf);
    } else if (VORBaseUnknown* descriptor = path->SearchInterface(IID_VORIZEPNavObjDesc)) {
      out.emplace_back(descriptor);
      descriptor->Release();
    }
  }
}

void RunBaselineRead(benchmark::State& state, long n) {
  VORSO* set = BenchWorld::SelectionSet(static_cast<int>(n));
  const long calls0 = BenchNavObject::Calls();
  for (auto _ : state) {
    std::vector<VORBaseUnknown_var> handles;
    BaselineReadSet(set, handles);
    benchmark::DoNotOptimize(handles.data());
  }
  BenchReportPerElement(state, n, calls0);
}

// The action's check of each acquired object, written directly: a descriptor, else a tree node.
bool BaselineCheckAll(const std::vector<VORBaseUnknown_var>& handles) {
  for (const VORBaseUnknown_var& handle : handles) {
    VORBaseUnknown_var object(handle);
    void* out = nullptr;
    if (object && SUCCEEDED(object->QueryInterface(IID_VORIZEPNavObjDesc, &out)) && out) {
      static_cast<VORBaseUnknown*>(out)->Release();
      continue;
    }
    if (object && SUCCEEDED(object->QueryInterface(IID_VORIImmUITreeNode, &out)) && out) {
      static_cast<VORBaseUnknown*>(out)->Release();
      continue;
    }
    return false;
  }
  return true;
}

void RunBaselineAction(benchmark::State& state, long n) {
  VORSO* set = BenchWorld::SelectionSet(static_cast<int>(n));
  std::vector<VORBaseUnknown_var> acquired;  // kept from one action to the next, as the command's
  // One action before the timing, as for the command: each timed action then empties a full list.
  BaselineReadSet(set, acquired);
  const long calls0 = BenchNavObject::Calls();
  for (auto _ : state) {
    acquired.clear();
    BaselineReadSet(set, acquired);
    benchmark::DoNotOptimize(BaselineCheckAll(acquired));
  }
  BenchReportPerElement(state, n, calls0);
}

#ifdef BENCH_HAVE_AGENT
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
  const long calls0 = BenchNavObject::Calls();
  for (auto _ : state) {
    VORListValVORBaseUnknown_var* list = new VORListValVORBaseUnknown_var;
    benchmark::DoNotOptimize(agent->GetImmObjectDescSelected(list));
    delete list;
  }
  BenchReportPerElement(state, n, calls0);
  VORCommandDeletion(agent);
}
#endif

#ifdef BENCH_HAVE_SIMPLE_COMMAND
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
  const long calls0 = BenchNavObject::Calls();
  for (auto _ : state) benchmark::DoNotOptimize(command->ActionCommand(nullptr));
  BenchReportPerElement(state, n, calls0);
  VORCommandDeletion(command);
}
#endif

}  // namespace

void RegisterAcquiredObjectsBenchmarks() {
  BenchRatioReporter::SetGoal("GetImmObjectDescSelected", 2.0, 1.3);
  BenchRatioReporter::SetGoal("ActionCommand", 2.0, 1.3);
#ifndef BENCH_HAVE_AGENT
  BenchMissingCases().push_back("GetImmObjectDescSelected (VORImmObjectDescAgent.h absent)");
#endif
#ifndef BENCH_HAVE_SIMPLE_COMMAND
  BenchMissingCases().push_back("ActionCommand (VORImmSimpleCommand.h absent)");
#endif
  for (long n : BenchSelectionSizes()) {
    const std::string name = "GetImmObjectDescSelected/" + std::to_string(n);
#ifdef BENCH_HAVE_AGENT
    benchmark::RegisterBenchmark((name + "/lib").c_str(),
                                 [n](benchmark::State& s) { RunAgentRead(s, n); });
#endif
    benchmark::RegisterBenchmark((name + "/base").c_str(),
                                 [n](benchmark::State& s) { RunBaselineRead(s, n); });
  }
  for (long n : BenchSelectionSizes()) {
    const std::string name = "ActionCommand/" + std::to_string(n);
#ifdef BENCH_HAVE_SIMPLE_COMMAND
    benchmark::RegisterBenchmark((name + "/lib").c_str(),
                                 [n](benchmark::State& s) { RunAction(s, n); });
#endif
    benchmark::RegisterBenchmark((name + "/base").c_str(),
                                 [n](benchmark::State& s) { RunBaselineAction(s, n); });
  }
}
