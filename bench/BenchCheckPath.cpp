// CheckPath of the acquisition agent against the least work the same decision takes on the host's
// interfaces (BenchBaselineAgent), on one path of several shapes, and over many paths beside Open
// CASCADE's pick filters deciding on as many owners (BenchPeerFilter).

#include <benchmark/benchmark.h>

#include <string>

#include "BenchBaselineAgent.h"
#include "BenchCases.h"
#include "BenchCoreTypeNames.h"
#include "BenchNavObject.h"
#include "BenchPeerFilter.h"
#include "BenchPerElement.h"
#include "BenchRatioReporter.h"
#include "BenchWorld.h"
#include "VORCommandDeletion.h"
#include "VORImmObjectDescAgent.h"
#include "VORListValVORString.h"
#include "VORPathElement.h"
#include "VORPathElementAgent.h"

namespace {

const VORDialogBehavior kAgentBehavior = 0x800800;

enum Lists { ActionOnlyDenied, SixAllowed, SixDenied };

const VORListValVORString* NonSupportedOf(Lists lists);
const VORListValVORString* SupportedOf(Lists lists) {
  return lists == SixAllowed ? &BenchAllCoreTypeNames() : nullptr;
}

// Six names denied, none of them the part's core type (PLMCoreReference): a miss walks them all.
const VORListValVORString& SixDeniedNames() {
  static const VORListValVORString list = [] {
    VORListValVORString l;
    l.Append(VORString("Action"));
    for (int value = 1; value < 6; ++value) l.Append(*BenchCoreTypeName(value));
    return l;
  }();
  return list;
}

const VORListValVORString* NonSupportedOf(Lists lists) {
  switch (lists) {
    case ActionOnlyDenied:
      return &BenchBaselineAgent::ActionOnly();
    case SixDenied:
      return &SixDeniedNames();
    case SixAllowed:
      break;
  }
  return nullptr;
}

// An agent of the library or the baseline's, called as the engine calls it, through the vtable.
VORPathElementAgent* NewAgent(bool library, Lists lists) {
  if (library)
    return new VORImmObjectDescAgent(VORString("ImmersiveObject"), kAgentBehavior,
                                     NonSupportedOf(lists), SupportedOf(lists));
  return new BenchBaselineAgent(kAgentBehavior, NonSupportedOf(lists), SupportedOf(lists));
}

struct Scenario {
  const char* name;
  BenchWorld::DescriptorAt descriptor;
  const char* typeName;
  bool treeNodeLeaf;
  Lists lists;
};

const Scenario kScenarios[] = {
    {"DescriptorAtLeaf", BenchWorld::DescriptorAtLeaf, BenchWorld::kPartType, false,
     ActionOnlyDenied},
    {"DescriptorAtRoot", BenchWorld::DescriptorAtRoot, BenchWorld::kPartType, false,
     ActionOnlyDenied},
    {"TreeNodeLeaf", BenchWorld::NoDescriptor, nullptr, true, ActionOnlyDenied},
    // The port is the last of the six names: the lookup walks the whole list.
    {"SupportedSixNames", BenchWorld::DescriptorAtLeaf, BenchWorld::kPortType, false, SixAllowed},
};

void RunOnePath(benchmark::State& state, const Scenario& scenario, int depth, bool library) {
  VORPathElement* path =
      BenchWorld::MakePath(depth, scenario.descriptor, scenario.typeName, scenario.treeNodeLeaf);
  VORPathElementAgent* agent = NewAgent(library, scenario.lists);
  if (!agent) {
    state.SkipWithError("no agent");
    path->Release();
    return;
  }
  if (agent->CheckPath(path, 1) != path) state.SkipWithError("the agent refused the path");
  const BenchCounts counts0 = BenchCounts::Now();
  for (auto _ : state) benchmark::DoNotOptimize(agent->CheckPath(path, 1));
  BenchReportPerElement(state, 1, counts0);
  VORCommandDeletion(agent);
  path->Release();
}

// The decision over n paths of their own, as a preselection or a box selection makes it.
struct ManyPaths {
  const char* name;
  const char* typeName;
  Lists lists;
  void (*peer)(benchmark::State&, long);
  const char* peerName;
};

const ManyPaths kManyPaths[] = {
    // A part (PLMCoreReference) against six denied names that are not its own.
    {"DenyListMiss", BenchWorld::kPartType, SixDenied, &BenchRunPeerDenyListMiss,
     "Open CASCADE AIS_ExclusionFilter, six signatures, a miss"},
    // A port (PLMPort) against the six core types allowed, the port the last of them.
    {"AllowListHit", BenchWorld::kPortType, SixAllowed, &BenchRunPeerAllowListHit,
     "Open CASCADE SelectMgr_AndOrFilter over an allowing AIS_ExclusionFilter, the sixth hits"},
};

void RunManyPaths(benchmark::State& state, const ManyPaths& road, long n, bool library) {
  VORPathElement* const* paths = BenchWorld::DecisionPaths(static_cast<int>(n), road.typeName);
  VORPathElementAgent* agent = NewAgent(library, road.lists);
  if (!agent) {
    state.SkipWithError("no agent");
    return;
  }
  long accepted = 0;
  for (long i = 0; i < n; ++i) accepted += agent->CheckPath(paths[i], 1) == paths[i] ? 1 : 0;
  if (accepted != n) state.SkipWithError("the agent refused a path");
  const BenchCounts counts0 = BenchCounts::Now();
  for (auto _ : state) {
    for (long i = 0; i < n; ++i) benchmark::DoNotOptimize(agent->CheckPath(paths[i], 1));
  }
  BenchReportPerElement(state, n, counts0);
  VORCommandDeletion(agent);
}

}  // namespace

void RegisterCheckPathBenchmarks() {
  BenchRatioReporter::SetGoal("CheckPath", 3.0, 0);
  BenchRatioReporter::SetAllocationGoal("CheckPath", 0);
  if (!BenchPeerAvailable()) BenchRatioReporter::NotePeerMissing(BenchPeerMissingReason());
  for (const ManyPaths& road : kManyPaths) {
    const std::string label = std::string("CheckPath/") + road.name;
    // At most the peer's time, at both sizes.
    BenchRatioReporter::SetPeerGoal(label, 1.0, road.peerName);
    for (long n : {1000L, 100000L}) {
      const std::string name = label + "/" + std::to_string(n);
      benchmark::RegisterBenchmark((name + "/lib").c_str(), [&road, n](benchmark::State& s) {
        RunManyPaths(s, road, n, true);
      });
      benchmark::RegisterBenchmark((name + "/base").c_str(), [&road, n](benchmark::State& s) {
        RunManyPaths(s, road, n, false);
      });
      if (BenchPeerAvailable())
        benchmark::RegisterBenchmark((name + "/peer").c_str(),
                                     [&road, n](benchmark::State& s) { road.peer(s, n); });
    }
  }
  for (const Scenario& scenario : kScenarios) {
    for (int depth : {2, 8, 32}) {
      const std::string name =
          std::string("CheckPath/") + scenario.name + "/" + std::to_string(depth);
      benchmark::RegisterBenchmark(
          (name + "/lib").c_str(),
          [&scenario, depth](benchmark::State& s) { RunOnePath(s, scenario, depth, true); });
      benchmark::RegisterBenchmark(
          (name + "/base").c_str(),
          [&scenario, depth](benchmark::State& s) { RunOnePath(s, scenario, depth, false); });
    }
  }
}
