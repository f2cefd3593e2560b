// CheckPath of the acquisition agent against the same decision written directly on the host's
// objects, followed by the same base check.

#include <benchmark/benchmark.h>

#include <string>

#include "BenchCases.h"
#include "BenchCoreTypeNames.h"
#include "BenchNavObject.h"
#include "BenchPerElement.h"
#include "BenchRatioReporter.h"
#include "BenchWorld.h"
#include "VORCommandDeletion.h"
#include "VORIImmUITreeNode.h"
#include "VORIZEPNavObjDesc.h"
#include "VORListValVORString.h"
#include "VORPLMCoreType.h"
#include "VORPLMID.h"
#include "VORPLMRepositoryName.h"
#include "VORPLMTypeH.h"
#include "VORPLMTypeId.h"
#include "VORPathElement.h"
#include "VORPathElementAgent.h"

#if __has_include("VORImmObjectDescAgent.h")
#include "VORImmObjectDescAgent.h"
#define BENCH_HAVE_AGENT 1
#endif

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

const VORListValVORString& ActionOnly() {
  static const VORListValVORString list = [] {
    VORListValVORString l;
    l.Append(VORString("Action"));
    return l;
  }();
  return list;
}

// The agent's filter with no layer in between: leaf tree-node test, the path's descriptor, its
// identifier's core type, the lists; then the host's own check.
VORPathElement* BaselineCheckPath(VORPathElementAgent* base, VORPathElement* path, int flag,
                                  const VORListValVORString* supported,
                                  const VORListValVORString* nonSupported) {
  if (!path) return nullptr;
  path->InitToLeafElement();
  VORBaseUnknown* leaf = path->NextFatherElement();
  bool refused = true;
  if (leaf) {
    void* node = nullptr;
    if (SUCCEEDED(leaf->QueryInterface(IID_VORIImmUITreeNode, &node)) && node) {
      refused = false;
      static_cast<VORBaseUnknown*>(node)->Release();
    }
  }
  if (VORBaseUnknown* found = path->SearchInterface(IID_VORIZEPNavObjDesc)) {
    VORIZEPNavObjDesc* descriptor = static_cast<VORIZEPNavObjDesc*>(found);
    VORPLMID id;
    VORPLMTypeId type;
    if (SUCCEEDED(descriptor->GetNavObjectID(id)) && SUCCEEDED(id.GetType(type))) {
      VORPLMCoreType core = PLMCoreReference;
      if (VORPLMTypeH(type, VORPLMRepositoryName_Null).IsIRPCType(core) != 0) {
        refused = false;
      } else {
        const VORString* name = BenchCoreTypeName(core);
        if (supported && supported->Size() > 0) {
          if (name && supported->Locate(*name, 1)) refused = false;
        } else if (!nonSupported || nonSupported->Size() <= 0) {
          refused = false;
        } else {
          refused = name && nonSupported->Locate(*name, 1) != 0;
        }
      }
    }
    found->Release();
  }
  return refused ? nullptr : base->CheckPath(path, flag);
}

void RunBaseline(benchmark::State& state, const Scenario& scenario, int depth) {
  VORPathElement* path =
      BenchWorld::MakePath(depth, scenario.descriptor, scenario.typeName, scenario.treeNodeLeaf);
  VORPathElementAgent* base = new VORPathElementAgent(
      VORString("ImmersiveObject"), VORIZEPNavObjDesc::ClassName(), kAgentBehavior);
  if (!base) {
    state.SkipWithError("no agent");
    path->Release();
    return;
  }
  base->AddElementType(VORIImmUITreeNode::ClassId());
  const VORListValVORString* supported = scenario.supportedSix ? &BenchAllCoreTypeNames() : nullptr;
  if (!BaselineCheckPath(base, path, 1, supported, &ActionOnly()))
    state.SkipWithError("the baseline refused the path");
  const long calls0 = BenchNavObject::Calls();
  for (auto _ : state)
    benchmark::DoNotOptimize(BaselineCheckPath(base, path, 1, supported, &ActionOnly()));
  BenchReportPerElement(state, 1, calls0);
  VORCommandDeletion(base);
  path->Release();
}

#ifdef BENCH_HAVE_AGENT
void RunAgent(benchmark::State& state, const Scenario& scenario, int depth) {
  VORPathElement* path =
      BenchWorld::MakePath(depth, scenario.descriptor, scenario.typeName, scenario.treeNodeLeaf);
  VORImmObjectDescAgent* agent =
      new VORImmObjectDescAgent(VORString("ImmersiveObject"), kAgentBehavior, &ActionOnly(),
                                scenario.supportedSix ? &BenchAllCoreTypeNames() : nullptr);
  if (!agent) {
    state.SkipWithError("no agent");
    path->Release();
    return;
  }
  if (agent->CheckPath(path, 1) != path) state.SkipWithError("the agent refused the path");
  const long calls0 = BenchNavObject::Calls();
  for (auto _ : state) benchmark::DoNotOptimize(agent->CheckPath(path, 1));
  BenchReportPerElement(state, 1, calls0);
  VORCommandDeletion(agent);
  path->Release();
}
#endif

}  // namespace

void RegisterCheckPathBenchmarks() {
  BenchRatioReporter::SetGoal("CheckPath", 3.0, 0);
#ifndef BENCH_HAVE_AGENT
  BenchMissingCases().push_back("CheckPath of the agent (VORImmObjectDescAgent.h absent)");
#endif
  for (const Scenario& scenario : kScenarios) {
    for (int depth : {2, 8, 32}) {
      const std::string name =
          std::string("CheckPath/") + scenario.name + "/" + std::to_string(depth);
#ifdef BENCH_HAVE_AGENT
      benchmark::RegisterBenchmark(
          (name + "/lib").c_str(),
          [&scenario, depth](benchmark::State& s) { RunAgent(s, scenario, depth); });
#endif
      benchmark::RegisterBenchmark(
          (name + "/base").c_str(),
          [&scenario, depth](benchmark::State& s) { RunBaseline(s, scenario, depth); });
    }
  }
}
