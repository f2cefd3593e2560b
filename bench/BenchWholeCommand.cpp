// Whole roads through the host: a command created by name and run to its end by a pick, and the
// load and unload of the built plug-in.

#include <benchmark/benchmark.h>

#include "BenchCases.h"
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
#include "VORListValVORBaseUnknown_var.h"
#include "VORModuleLoader.h"
#include "VORPathElement.h"
#include "VORPathElementAgent.h"
#include "VORStateCommand.h"

namespace {

const char* const kModulePath = VOR_BENCH_MODULE_PATH;

// The simple command's road with no library in between: one state, one path agent fed from the
// selection, a transition that reads the agent's value, checks it and ends the command.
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
    if (!_agent) return VORTrue;
    _acquired.RemoveAll();
    if (VORBaseUnknown* value = _agent->GetElementValue())
      _acquired.Append(VORBaseUnknown_var(value));
    for (int i = 1; i <= _acquired.Size(); ++i) {
      void* out = nullptr;
      VORBaseUnknown* object = _acquired[i];
      if (!object || FAILED(object->QueryInterface(IID_VORIZEPNavObjDesc, &out)) || !out)
        return VORTrue;
      static_cast<VORBaseUnknown*>(out)->Release();
    }
    return VORTrue;
  }

 protected:
  void BuildGraph() override {
    VORDialogState* initial = GetInitialState(VORString("InitialState"));
    if (!initial) return;
    _agent = new VORPathElementAgent(VORString("ImmersiveObject"), VORIZEPNavObjDesc::ClassName(),
                                     0x800800);
    if (!_agent) return;
    _agent->AddElementType(VORIImmUITreeNode::ClassId());
    AddCSOClient(_agent);
    initial->AttachAgent(_agent);
    SetRepeatMode(VORDialogAgent::ModeOff);
    AddTransition(initial, nullptr, IsOutputSetCondition(_agent),
                  Action(static_cast<VORCommandMethod>(&BenchHostOnlyCommand::Act)));
  }

 private:
  VORPathElementAgent* _agent = nullptr;
  VORListValVORBaseUnknown_var _acquired;
};

// The editor for whole commands: current, nothing selected, no default command to come back.
VORFrmEditor* CommandEditor() {
  VORFrmEditor* editor = VORHostInput::FindEditor("bench-command");
  if (!editor) editor = VORHostInput::OpenEditor("bench-command", nullptr);
  if (!editor) return nullptr;
  VORHostInput::SetCurrentEditor(editor);
  VORHostInput::ClearSelection();
  return editor;
}

void RunByName(benchmark::State& state, const char* name, bool loadModule) {
  int module = 0;
  if (loadModule && FAILED(VORModuleLoader::Load(kModulePath, &module))) {
    state.SkipWithError(VORModuleLoader::LastError());
    return;
  }
  VORPathElement* pick =
      BenchWorld::MakePath(2, BenchWorld::DescriptorAtLeaf, BenchWorld::kPartType, false);
  const int aliveBefore = VORCommandEngine::AliveCount();
  if (!CommandEditor()) {
    state.SkipWithError("no editor");
  } else if (FAILED(VORHostInput::StartCommand(name, nullptr)) || !VORHostInput::Pick(pick, 0) ||
             VORCommandEngine::AliveCount() != aliveBefore) {
    state.SkipWithError("the command did not run to its end");
  } else {
    for (auto _ : state) {
      VORHostInput::StartCommand(name, nullptr);
      VORHostInput::Pick(pick, 0);
    }
    if (VORCommandEngine::AliveCount() != aliveBefore) state.SkipWithError("commands left alive");
  }
  state.counters["elems"] = 1;
  state.counters["commands/s"] =
      benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
  pick->Release();
  if (module) VORModuleLoader::Unload(module);
}

void RunLoadUnload(benchmark::State& state) {
  for (auto _ : state) {
    int module = 0;
    if (FAILED(VORModuleLoader::Load(kModulePath, &module))) {
      state.SkipWithError(VORModuleLoader::LastError());
      break;
    }
    if (!VORCommandDictionary::IsAvailable("VORImmSimpleCommand")) {
      state.SkipWithError("the module registered no command");
      VORModuleLoader::Unload(module);
      break;
    }
    VORModuleLoader::Unload(module);
  }
  state.counters["cycles/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

void RegisterWholeCommandBenchmarks() {
  VORCommandDictionary::Register("BenchHostOnly", &BenchHostOnlyCommand::Create);
  benchmark::RegisterBenchmark("WholeCommand/VORImmSimpleCommand/1/lib", [](benchmark::State& s) {
    RunByName(s, "VORImmSimpleCommand", true);
  });
  benchmark::RegisterBenchmark("WholeCommand/VORImmSimpleCommand/1/base",
                               [](benchmark::State& s) { RunByName(s, "BenchHostOnly", false); });
  benchmark::RegisterBenchmark("ModuleLoadUnload", RunLoadUnload);
}
