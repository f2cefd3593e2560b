// Random lifecycles of the loaded modules: the plug-in is loaded with the host's module loader
// (not linked), with the sample module built on it, and random inputs start their commands by
// name, select, pick, cancel, open, close and switch editors, change default commands, and unload
// and reload either module, also while their commands run or are the default command of an
// editor, and the plug-in also while the sample module stays loaded (the system then keeps the
// plug-in in memory). After every step: no host fault; no command of a module alive while no
// loaded module needs it; the names of a module available exactly while it is loaded; every
// editor's default command as the model says (the plug-in's saved default command is null after
// each load, since no selection-base command runs here, so a sign-on command never changes a
// default); and after each full reset no live component left.
//
// Seeds and length: VOR_SEED=<n> replays one seed, VOR_STEPS=<n> sets the steps per seed.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "RelDefaultCommandModel.h"
#include "RelRandomRun.h"
#include "RelScenario.h"
#include "VORCommand.h"
#include "VORCommandDictionary.h"
#include "VORCommandEngine.h"
#include "VORFrmEditor.h"
#include "VORHost.h"
#include "VORHostInput.h"
#include "VORModuleLoader.h"

namespace reliability {
namespace {

const char* const kDefaults[] = {"Select", "VORImmCmdSSOLogin", "VORImmSimpleCommand", nullptr};
const char* const kLibraryCommands[] = {"VORImmSimpleCommand", "VORImmCmdSSOLogin"};
// The derived module's command that the run starts: a simple command of the plug-in narrowed to
// references. Its selection-base command is left out: its saved default command is the plug-in's,
// which the run cannot read.
const char* const kDerivedCommands[] = {"VORSampleAcquireReferences", "VORSampleSelectionCommand"};
const char* const kDerivedPath = REL_DERIVED_PATH;

class RandomModuleLifecycle : public RelRandomRun {
 public:
  RandomModuleLifecycle(unsigned seed, long steps) : RelRandomRun(seed, steps) {}

  void Run() {
    StartScenario();
    RunSteps();
    if (!HasProblem()) FullReset(false);
    _scenario.Finish();
    VORHost::Reset();
    if (HasProblem()) ADD_FAILURE() << ProblemReport();
  }

  long Resets() const { return _resets; }
  long Reloads() const { return _reloads; }
  long UnloadsWhileRunning() const { return _unloadsWhileRunning; }
  long DerivedReloads() const { return _derivedReloads; }
  long UnloadsUnderDerived() const { return _unloadsUnderDerived; }

 private:
  void Load() {
    Trace("load the module");
    int handle = 0;
    if (FAILED(VORModuleLoader::Load(REL_PLUGIN_PATH, &handle)) || handle == 0) {
      Problem(std::string("the module did not load: ") + VORModuleLoader::LastError());
      return;
    }
    _handle = handle;
    for (const char* name : kLibraryCommands) {
      if (!VORCommandDictionary::IsAvailable(name)) Problem(std::string(name) + " not available");
    }
  }

  void Unload() {
    Trace(_derivedHandle ? "unload the module under the derived one" : "unload the module");
    if (CommandsAlive(kLibraryCommands) + CommandsAlive(kDerivedCommands) > 0)
      ++_unloadsWhileRunning;
    if (_derivedHandle) ++_unloadsUnderDerived;
    if (FAILED(VORModuleLoader::Unload(_handle))) Problem("the module did not unload");
    _handle = 0;
    ++_reloads;
    if (CommandsAlive(kDerivedCommands) != 0)
      Problem("a command built on the unloaded module outlived it");
  }

  // The derived module is loaded after its base, as the host's own sessions do.
  void LoadDerived() {
    Trace("load the derived module");
    int handle = 0;
    if (FAILED(VORModuleLoader::Load(kDerivedPath, &handle)) || handle == 0) {
      Problem(std::string("the derived module did not load: ") + VORModuleLoader::LastError());
      return;
    }
    _derivedHandle = handle;
  }

  void UnloadDerived() {
    Trace("unload the derived module");
    if (CommandsAlive(kDerivedCommands) > 0) ++_unloadsWhileRunning;
    if (FAILED(VORModuleLoader::Unload(_derivedHandle))) Problem("the derived module did not unload");
    _derivedHandle = 0;
    ++_derivedReloads;
  }

  template <size_t N>
  static int CommandsAlive(const char* const (&names)[N]) {
    int n = 0;
    for (int i = 0; i < VORCommandEngine::AliveCount(); ++i) {
      VORCommand* c = VORCommandEngine::Alive(i);
      for (const char* name : names) {
        if (c && c->GetName() == name) ++n;
      }
    }
    return n;
  }

  void StartScenario() {
    _scenario.Start();
    _scenario.AddCoreTypePaths();
    RelNavObjectTraits t;
    t.treeNode = true;
    _scenario.AddPath(_scenario.AddObject(t));
    t = RelNavObjectTraits();
    _scenario.AddPath(_scenario.AddObject(t));
    _scenario.AddEmptyPath();
    Load();
    OpenEditor(0);
  }

  void OpenEditor(int which) {
    const char* name = EditorName(which);
    if (VORHostInput::FindEditor(name)) return;
    const char* defaultCommand = kDefaults[Pick(4)];
    Trace(std::string("open ") + name + " default " + (defaultCommand ? defaultCommand : "(none)"));
    VORFrmEditor* editor = _scenario.OpenEditor(name, defaultCommand);
    if (editor) {
      _model.OpenEditor(editor, RelDefaultCommandModel::FromHost(defaultCommand, !defaultCommand));
    }
  }

  void CloseEditor(VORFrmEditor* editor) {
    Trace(std::string("close ") + editor->GetName().ConvertToChar());
    _model.CloseEditor(editor);
    VORHostInput::CloseEditor(editor);
  }

  void DoRandomInput() override {
    std::vector<VORFrmEditor*> editors = OpenEditors();
    switch (Pick(20)) {
      case 0:
        OpenEditor(Pick(kEditorCount));
        break;
      case 1:
        if (!editors.empty() && (editors.size() > 1 || Pick(4) == 0)) {
          CloseEditor(editors[Pick(editors.size())]);
        }
        break;
      case 2:
        SwitchToOneOf(editors);
        break;
      case 3:
      case 4:
      case 5: {
        const char* const names[] = {"VORImmSimpleCommand", "VORImmCmdSSOLogin",
                                     "VORSampleAcquireReferences", "RelNoSuchCommand"};
        const char* name = names[Pick(4)];
        Trace(std::string("start ") + name);
        HRESULT hr = VORHostInput::StartCommand(name, nullptr);
        const std::string started = name;
        bool known = started == "VORSampleAcquireReferences" ? _derivedHandle != 0
                     : started == "RelNoSuchCommand"          ? false
                                                              : _handle != 0;
        if (SUCCEEDED(hr) != known) {
          Problem(std::string("starting ") + name + (known ? " failed" : " succeeded"));
        }
        break;
      }
      case 6:
      case 7: {
        const std::vector<VORPathElement*>& pool = _scenario.Paths();
        std::vector<VORPathElement*> chosen;
        for (unsigned n = Pick(4); n > 0; --n) chosen.push_back(pool[Pick(pool.size())]);
        Trace("select " + std::to_string(chosen.size()) + " paths");
        VORHostInput::Select(chosen.data(), static_cast<int>(chosen.size()));
        break;
      }
      case 8:
      case 9:
      case 10: {
        const std::vector<VORPathElement*>& pool = _scenario.Paths();
        Trace("pick");
        VORHostInput::Pick(pool[Pick(pool.size())], static_cast<int>(Pick(2)));
        break;
      }
      case 11:
        Trace("cancel focused");
        VORHostInput::CancelFocused();
        break;
      case 12:
        SetRandomDefault(kDefaults, _model);
        break;
      case 13:
      case 14:
        if (_handle) {
          Unload();
        } else {
          Load();
        }
        break;
      case 15:
        if (Pick(10) == 0) FullReset(true);
        break;
      case 16:
      case 17:
        if (_derivedHandle) {
          UnloadDerived();
        } else if (_handle && *kDerivedPath) {
          LoadDerived();
        }
        break;
      default:
        Trace("pump");
        VORCommandEngine::Pump();
        break;
    }
  }

  void CheckInvariants() override {
    if (VORHost::FaultCount() != 0) Problem(std::string("host fault: ") + VORHost::LastFault());
    // No selection base lives here, so the module's saved default command stays null.
    std::string difference = _model.Compare(std::nullopt);
    if (!difference.empty()) Problem(difference);
    // The plug-in's code stays in memory while the derived module is loaded, but its own names go
    // with its unload all the same; the derived module's commands go with either module.
    if (!_handle) {
      if (CommandsAlive(kLibraryCommands) != 0) Problem("a command of the unloaded module is alive");
      for (const char* name : kLibraryCommands) {
        if (VORCommandDictionary::IsAvailable(name))
          Problem(std::string(name) + " outlived the unload");
      }
    } else {
      for (const char* name : kLibraryCommands) {
        if (!VORCommandDictionary::IsAvailable(name))
          Problem(std::string(name) + " lost while the module is loaded");
      }
    }
    if (!_derivedHandle && CommandsAlive(kDerivedCommands) != 0)
      Problem("a command of the unloaded derived module is alive");
    if (*kDerivedPath) {
      for (const char* name : kDerivedCommands) {
        if ((VORCommandDictionary::IsAvailable(name) != 0) != (_derivedHandle != 0))
          Problem(std::string(name) + (_derivedHandle ? " lost" : " outlived the unload"));
      }
    }
  }

  // Closes every editor, ends what belongs to none, unloads the module and checks that only the
  // scenario's own objects are left; then starts again.
  void FullReset(bool restart) {
    Trace("full reset");
    for (VORFrmEditor* e : OpenEditors()) CloseEditor(e);
    CancelCommandsWithoutEditor();
    // Either order: the base under the derived module, or the derived module first.
    if (_derivedHandle && (!_handle || Pick(2) == 0)) UnloadDerived();
    if (_handle) Unload();
    if (_derivedHandle) UnloadDerived();
    CheckInvariants();
    if (VORCommandEngine::AliveCount() != 0) Problem("commands alive after the full reset");
    std::string leftOver = _scenario.Finish();
    if (!leftOver.empty()) Problem(leftOver);
    ++_resets;
    if (restart && !HasProblem()) StartScenario();
  }

  long _resets = 0;
  long _reloads = 0;
  long _unloadsWhileRunning = 0;
  long _derivedReloads = 0;
  long _unloadsUnderDerived = 0;
  int _handle = 0;
  int _derivedHandle = 0;
  RelScenario _scenario;
  RelDefaultCommandModel _model;
};

TEST(RandomModuleLifecycles, SeededInputsWithUnloadAndReloadKeepTheInvariants) {
  const long steps = RelRandomRun::StepsFromEnvironment(5000);
  for (unsigned seed : RelRandomRun::SeedsFromEnvironment()) {
    RandomModuleLifecycle run(seed, steps);
    run.Run();
    std::printf(
        "[random-module] seed %u: %ld steps, %ld full resets, %ld unloads of the plug-in (%ld "
        "under the derived module), %ld of the derived module, %ld while a command of a module "
        "was alive\n",
        seed, run.StepsDone(), run.Resets(), run.Reloads(), run.UnloadsUnderDerived(),
        run.DerivedReloads(), run.UnloadsWhileRunning());
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace reliability
