// Whole roads through the host: a command created by name and run to its end (by a pick, or by
// the selection it acquires on entry), and the load and unload of the built plug-in. The baseline
// command does the simple command's job with host classes only.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchBaselineAgent.h"
#include "BenchBaselineObjects.h"
#include "BenchCases.h"
#include "BenchNavObject.h"
#include "BenchPerElement.h"
#include "BenchRatioReporter.h"
#include "BenchWorld.h"
#include "VORBaseUnknown_var.h"
#include "VORCSO.h"
#include "VORCommandDeletion.h"
#include "VORCommandDictionary.h"
#include "VORCommandEngine.h"
#include "VORDialogState.h"
#include "VORFrmEditor.h"
#include "VORHostInput.h"
#include "VORIImmUITreeNode.h"
#include "VORIZEPNavObjDesc.h"
#include "VORModuleLoader.h"
#include "VORPathElement.h"
#include "VORSO.h"
#include "VORStateCommand.h"

namespace {

const char* const kModulePath = VOR_BENCH_MODULE_PATH;
const VORDialogBehavior kAgentBehavior = 0x800800;

// The simple command's road with no library in between: one state, the baseline agent fed from
// the selection, a transition whose action collects the agent's objects, checks them and ends
// the command.
class BenchHostOnlyCommand : public VORStateCommand {
 public:
  BenchHostOnlyCommand()
      : VORStateCommand(VORString("BenchHostOnly"), 0, VORCommandModeExclusive) {}
  ~BenchHostOnlyCommand() override {
    if (_agent) VORCommandDeletion(_agent);
    _agent = nullptr;
  }
  static VORBaseUnknown* Create(void*) { return new BenchHostOnlyCommand; }

  VORBoolean Act(void*) {
    _acquired.clear();
    if (!_agent) return VORTrue;
    if (VORBaseUnknown* value = _agent->GetElementValue())
      _acquired.emplace_back(value);
    else if (VORSO* set = _agent->GetListOfValues())
      BenchBaselineReadSet(set, _acquired);
    benchmark::DoNotOptimize(BenchBaselineCheckAll(_acquired));
    return VORTrue;
  }

 protected:
  void BuildGraph() override {
    VORDialogState* initial = GetInitialState(VORString("InitialState"));
    if (!initial) return;
    _agent = new BenchBaselineAgent(kAgentBehavior, &BenchBaselineAgent::ActionOnly(), nullptr);
    if (!_agent) return;
    AddCSOClient(_agent);
    initial->AttachAgent(_agent);
    SetRepeatMode(VORDialogAgent::ModeOff);
    AddTransition(initial, nullptr, IsOutputSetCondition(_agent),
                  Action(static_cast<VORCommandMethod>(&BenchHostOnlyCommand::Act)));
  }

 private:
  BenchBaselineAgent* _agent = nullptr;
  std::vector<VORBaseUnknown_var> _acquired;
};

// An editor of its own for a road, made current, holding the first n selection paths and no
// default command that would come back between two commands.
VORFrmEditor* RoadEditor(const char* name, int n) {
  VORFrmEditor* editor = VORHostInput::FindEditor(name);
  if (!editor) editor = VORHostInput::OpenEditor(name, nullptr);
  if (!editor) return nullptr;
  VORHostInput::SetCurrentEditor(editor);
  VORCSO* cso = editor->GetCSO();
  if (!cso) return nullptr;
  if (n == 0)
    cso->Empty();
  else if (cso->GetSize() != n)
    cso->SetElements(BenchWorld::SelectionPaths(n), n);
  return editor;
}

// Loads the plug-in for the library's road; 0 for the baseline's, or on failure (reported).
int LoadModuleFor(benchmark::State& state, bool library) {
  int module = 0;
  if (library && FAILED(VORModuleLoader::Load(kModulePath, &module))) {
    state.SkipWithError(VORModuleLoader::LastError());
    return -1;
  }
  return module;
}

// A command by name, ended by one pick of a descriptor path: factory, engine, graph, pick,
// action, destruction.
void RunByName(benchmark::State& state, const char* name, bool library) {
  const int module = LoadModuleFor(state, library);
  if (module < 0) return;
  VORPathElement* pick =
      BenchWorld::MakePath(2, BenchWorld::DescriptorAtLeaf, BenchWorld::kPartType, false);
  const int aliveBefore = VORCommandEngine::AliveCount();
  if (!RoadEditor("bench-command", 0)) {
    state.SkipWithError("no editor");
  } else if (FAILED(VORHostInput::StartCommand(name, nullptr)) || !VORHostInput::Pick(pick, 0) ||
             VORCommandEngine::AliveCount() != aliveBefore) {
    state.SkipWithError("the command did not run to its end");
  } else {
    const BenchCounts counts0 = BenchCounts::Now();
    for (auto _ : state) {
      VORHostInput::StartCommand(name, nullptr);
      VORHostInput::Pick(pick, 0);
    }
    if (VORCommandEngine::AliveCount() != aliveBefore) state.SkipWithError("commands left alive");
    BenchReportPerElement(state, 1, counts0);
    state.counters["commands/s"] =
        benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
  }
  pick->Release();
  if (module) VORModuleLoader::Unload(module);
}

// A command by name on a selection of n paths, which its agent acquires as it starts: the box
// selection road, from the engine's acquisition to the end of the command.
void RunOnSelection(benchmark::State& state, const char* name, bool library, long n) {
  const int module = LoadModuleFor(state, library);
  if (module < 0) return;
  const int aliveBefore = VORCommandEngine::AliveCount();
  if (!RoadEditor("bench-selection", static_cast<int>(n))) {
    state.SkipWithError("no editor");
  } else if (FAILED(VORHostInput::StartCommand(name, nullptr)) ||
             VORCommandEngine::AliveCount() != aliveBefore) {
    state.SkipWithError("the command did not end on its selection");
  } else {
    const BenchCounts counts0 = BenchCounts::Now();
    for (auto _ : state) VORHostInput::StartCommand(name, nullptr);
    if (VORCommandEngine::AliveCount() != aliveBefore) state.SkipWithError("commands left alive");
    BenchReportPerElement(state, n, counts0);
  }
  if (module) VORModuleLoader::Unload(module);
}

void RunLoadUnload(benchmark::State& state) {
  for (auto _ : state) {
    int module = 0;
    if (FAILED(VORModuleLoader::Load(kModulePath, &module))) {
      state.SkipWithError(VORModuleLoader::LastError());
      break;
    }
    VORModuleLoader::Unload(module);
  }
  state.counters["cycles/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

void RegisterWholeCommandBenchmarks() {
  VORCommandDictionary::Register("BenchHostOnly", &BenchHostOnlyCommand::Create);
  BenchRatioReporter::SetGoal("WholeCommand", 2.0, 0);  // also reported as commands per second
  BenchRatioReporter::SetGoal("SelectionCommand", 2.0, 1.3);
  benchmark::RegisterBenchmark("WholeCommand/VORImmSimpleCommand/1/lib", [](benchmark::State& s) {
    RunByName(s, "VORImmSimpleCommand", true);
  });
  benchmark::RegisterBenchmark("WholeCommand/VORImmSimpleCommand/1/base",
                               [](benchmark::State& s) { RunByName(s, "BenchHostOnly", false); });
  for (long n : BenchSelectionSizes()) {
    const std::string name = "SelectionCommand/VORImmSimpleCommand/" + std::to_string(n);
    benchmark::RegisterBenchmark((name + "/lib").c_str(), [n](benchmark::State& s) {
      RunOnSelection(s, "VORImmSimpleCommand", true, n);
    });
    benchmark::RegisterBenchmark((name + "/base").c_str(), [n](benchmark::State& s) {
      RunOnSelection(s, "BenchHostOnly", false, n);
    });
  }
  benchmark::RegisterBenchmark("ModuleLoadUnload", RunLoadUnload);
}
