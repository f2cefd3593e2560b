// Random lifecycles of the loaded module: the plug-in is loaded with the host's module loader
// (not linked), and random inputs start its commands by name, select, pick, cancel, open, close
// and switch editors, change default commands, and unload and reload the module, also while its
// commands run or are the default command of an editor. After every step: no host fault, no
// command of the module alive while it is unloaded and its names not available, every editor's
// default command as the model says (the module's saved default command is null after each load,
// since no selection-base command exists here, so a sign-on command never changes a default), and
// after each full reset no live component left.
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
    Trace("unload the module");
    if (LibraryCommandsAlive() > 0) ++_unloadsWhileRunning;
    if (FAILED(VORModuleLoader::Unload(_handle))) Problem("the module did not unload");
    _handle = 0;
    ++_reloads;
  }

  int LibraryCommandsAlive() const {
    int n = 0;
    for (int i = 0; i < VORCommandEngine::AliveCount(); ++i) {
      VORCommand* c = VORCommandEngine::Alive(i);
      for (const char* name : kLibraryCommands) {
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
    switch (Pick(18)) {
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
                                     "RelNoSuchCommand"};
        const char* name = names[Pick(3)];
        Trace(std::string("start ") + name);
        HRESULT hr = VORHostInput::StartCommand(name, nullptr);
        bool known = _handle != 0 && std::string(name) != "RelNoSuchCommand";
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
    if (!_handle) {
      if (LibraryCommandsAlive() != 0) Problem("a command of the unloaded module is alive");
      for (const char* name : kLibraryCommands) {
        if (VORCommandDictionary::IsAvailable(name))
          Problem(std::string(name) + " outlived the unload");
      }
    }
  }

  // Closes every editor, ends what belongs to none, unloads the module and checks that only the
  // scenario's own objects are left; then starts again.
  void FullReset(bool restart) {
    Trace("full reset");
    for (VORFrmEditor* e : OpenEditors()) CloseEditor(e);
    CancelCommandsWithoutEditor();
    if (_handle) Unload();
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
  int _handle = 0;
  RelScenario _scenario;
  RelDefaultCommandModel _model;
};

TEST(RandomModuleLifecycles, SeededInputsWithUnloadAndReloadKeepTheInvariants) {
  const long steps = RelRandomRun::StepsFromEnvironment(5000);
  for (unsigned seed : RelRandomRun::SeedsFromEnvironment()) {
    RandomModuleLifecycle run(seed, steps);
    run.Run();
    std::printf(
        "[random-module] seed %u: %ld steps, %ld full resets, %ld unloads (%ld while a command of "
        "the module was alive)\n",
        seed, run.StepsDone(), run.Resets(), run.Reloads(), run.UnloadsWhileRunning());
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace reliability
