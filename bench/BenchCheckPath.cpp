// CheckPath of the acquisition agent against the same decision written directly on the host's
// objects (BenchBaselineAgent), followed by the same base check.

#include <benchmark/benchmark.h>

#include <string>

#include "BenchBaselineAgent.h"
#include "BenchCases.h"
#include "BenchCoreTypeNames.h"
#include "BenchNavObject.h"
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

struct Scenario {
  const char* name;
  BenchWorld::DescriptorAt descriptor;
  const char* typeName;
  bool treeNodeLeaf;
  bool supportedSix;  // the agent accepts the six core types; otherwise it refuses "Action"
};

const Scenario kScenarios[] = {
    {"DescriptorAtLeaf", BenchWorld::DescriptorAtLeaf, BenchWorld::kPartType, false, false},
    {"DescriptorAtRoot", BenchWorld::DescriptorAtRoot, BenchWorld::kPartType, false, false},
    {"TreeNodeLeaf", BenchWorld::NoDescriptor, nullptr, true, false},
    // The port is the last of the six names: the lookup walks the whole list.
    {"SupportedSixNames", BenchWorld::DescriptorAtLeaf, BenchWorld::kPortType, false, true},
};

void RunBaseline(benchmark::State& state, const Scenario& scenario, int depth) {
  VORPathElement* path =
      BenchWorld::MakePath(depth, scenario.descriptor, scenario.typeName, scenario.treeNodeLeaf);
  BenchBaselineAgent* agent =
      new BenchBaselineAgent(kAgentBehavior, &BenchBaselineAgent::ActionOnly(),
                             scenario.supportedSix ? &BenchAllCoreTypeNames() : nullptr);
  if (!agent) {
    state.SkipWithError("no agent");
    path->Release();
    return;
  }
  VORPathElementAgent* checked = agent;  // called as the engine calls it, through the vtable
  if (checked->CheckPath(path, 1) != path) state.SkipWithError("the baseline refused the path");
  const BenchCounts counts0 = BenchCounts::Now();
  for (auto _ : state) benchmark::DoNotOptimize(checked->CheckPath(path, 1));
  BenchReportPerElement(state, 1, counts0);
  VORCommandDeletion(agent);
  path->Release();
}

void RunAgent(benchmark::State& state, const Scenario& scenario, int depth) {
  VORPathElement* path =
      BenchWorld::MakePath(depth, scenario.descriptor, scenario.typeName, scenario.treeNodeLeaf);
  VORImmObjectDescAgent* agent = new VORImmObjectDescAgent(
      VORString("ImmersiveObject"), kAgentBehavior, &BenchBaselineAgent::ActionOnly(),
      scenario.supportedSix ? &BenchAllCoreTypeNames() : nullptr);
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

}  // namespace

void RegisterCheckPathBenchmarks() {
  BenchRatioReporter::SetGoal("CheckPath", 3.0, 0);
  for (const Scenario& scenario : kScenarios) {
    for (int depth : {2, 8, 32}) {
      const std::string name =
          std::string("CheckPath/") + scenario.name + "/" + std::to_string(depth);
      benchmark::RegisterBenchmark(
          (name + "/lib").c_str(),
          [&scenario, depth](benchmark::State& s) { RunAgent(s, scenario, depth); });
      benchmark::RegisterBenchmark(
          (name + "/base").c_str(),
          [&scenario, depth](benchmark::State& s) { RunBaseline(s, scenario, depth); });
    }
  }
}
