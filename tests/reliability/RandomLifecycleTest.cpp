// Random lifecycles: thousands of random host inputs (editors opened, closed and switched;
// commands of the library and derived test commands started by name; selections, picks, cancels,
// panels closed) with the invariants checked after every step: no host fault, no call reaching a
// destroyed command, the derived commands alive exactly while a model says so, the editors'
// default commands and the module-wide saved default command equal to a reference model, and,
// after each full reset of the scenario, no live component left.
//
// Seeds and length: VOR_SEED=<n> replays one seed, VOR_STEPS=<n> sets the steps per seed.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "RelDefaultCommandModel.h"
#include "RelProbeCmdBase.h"
#include "RelProbeJournal.h"
#include "RelProbeSimpleCommand.h"
#include "RelRandomRun.h"
#include "RelScenario.h"
#include "VORCSO.h"
#include "VORCommand.h"
#include "VORCommandEngine.h"
#include "VORComponentAllocator.h"
#include "VOREventStream.h"
#include "VORFrmEditor.h"
#include "VORHost.h"
#include "VORHostInput.h"
#include "VORImmZEPGenCmdModule.h"

namespace reliability {
namespace {

// OpenEditor indexes this with Pick(4), so it needs exactly four entries. "Select" fills two of
// them to be drawn more often, and nullptr stands for an editor without a default command.
const char* const kDefaults[] = {"Select", "Select", "VORImmCmdSSOLogin", nullptr};

// One seeded run: the driver, the model and the checks.
class RandomLifecycle : public RelRandomRun, public VORHostEventListener {
 public:
  RandomLifecycle(unsigned seed, long steps) : RelRandomRun(seed, steps) {}

  // The listeners must be in place before StartScenario, because that already opens the first
  // editor and the model has to see what happens there.
  void Run() {
    VOREventStream::AddListener(this);
    RelProbeJournal::SetObserver(&RandomLifecycle::OnRecord, this);
    // The saved name is module-wide and can carry over from an earlier seed, so the model takes
    // over the value it finds instead of assuming null.
    _model.StartWithSaved(ActualSaved());
    StartScenario();
    RunSteps();
    if (!HasProblem()) FullReset();
    // A FullReset that found no problem has started the scenario again, so there is still one to
    // take down. Both observers are detached first, so that this teardown no longer drives the
    // model.
    RelProbeJournal::SetObserver(nullptr, nullptr);
    VOREventStream::RemoveListener(this);
    _scenario.Finish();
    RelProbeJournal::Clear();
    VORHost::Reset();
    if (HasProblem()) ADD_FAILURE() << ProblemReport();
  }

  struct Stats {
    // Counts both kinds of derived command, the simple one and the selection base.
    long probesBuilt = 0;
    long simpleRuns = 0;          // RunCommand of a derived simple command
    long selectionHandOvers = 0;  // RunCommand of a derived selection base
    long signOnActivations = 0;
    long signOnRestores = 0;  // activations that put the saved default command back
  };
  long Resets() const { return _resets; }
  const Stats& Counts() const { return _stats; }

  void OnHostEvent(const VORHostEvent& event) override {
    // The editor goes right after this report (and the pump that follows may activate commands
    // elsewhere): the model forgets it now.
    if (event.kind == VORHostEvent_EditorClosed) {
      // Editors() returns a copy, so erasing from the model inside the loop does not disturb the
      // iteration.
      for (VORFrmEditor* e : _model.Editors()) {
        if (e->GetName() == event.subject) _model.CloseEditor(e);
      }
      return;
    }
    if (event.kind != VORHostEvent_CommandActivated) return;
    if (std::string(event.subject) != "VORImmCmdSSOLogin") return;
    VORCommand* signOn = nullptr;
    // The event carries only a command id, so the command object, and through it the editor, is
    // looked up among the live commands.
    for (int i = 0; i < VORCommandEngine::AliveCount(); ++i) {
      VORCommand* c = VORCommandEngine::Alive(i);
      if (c && c->GetCommandId() == event.commandId) signOn = c;
    }
    if (!signOn) {
      Problem("a sign-on command became active but is not among the live commands");
      return;
    }
    VORFrmEditor* editor = signOn->GetEditor();
    // A default command can become active while its editor is still being opened. Without this the
    // model would have no entry for the editor, and SignOnActivated would do nothing.
    AdoptPendingEditor(editor);
    // Compared before the model moves on, since the command has not yet touched the default at
    // this point. Example: with default "VORImmCmdSSOLogin" and saved name "Select", the model
    // then changes the default to "Select" and one restore is counted. If the saved name is also
    // "VORImmCmdSSOLogin", nothing changes and none is counted.
    CheckModel("before a sign-on command's activation");
    RelDefaultCommandModel::Name before = _model.DefaultOf(editor);
    _model.SignOnActivated(editor);
    ++_stats.signOnActivations;
    if (before != _model.DefaultOf(editor)) ++_stats.signOnRestores;
  }

 private:
  static void OnRecord(const RelProbeJournal::Record& r, void* context) {
    static_cast<RandomLifecycle*>(context)->Observe(r);
  }

  // Also checks the model in the middle of a step, at each record, so that a put-back that a
  // later one in the same step would hide is still seen. A Built record comes after the base
  // saved the default command; every other record before the base acts.
  void Observe(const RelProbeJournal::Record& r) {
    AdoptPendingEditor(r.currentEditor);
    if (r.kind != RelProbeJournal::Built) CheckModel("before the selection base acts");
    switch (r.kind) {
      case RelProbeJournal::Built:
        ++_stats.probesBuilt;
        // A Built record does not tell which class was built, so the flag set by StartCommand
        // decides. The cast below relies on it, and on the record holding the address of the
        // RelProbeCmdBase itself, because a cast from void adjusts nothing.
        if (_probeBuildingBase) {
          _model.BaseBuilt(r.probe, r.currentEditor);
          _bases.push_back(static_cast<RelProbeCmdBase*>(const_cast<void*>(r.probe)));
        }
        break;
      case RelProbeJournal::Cancelled:
        // The base stays in the model after a cancel, as its destruction puts the same name back
        // once more, perhaps into another editor. For a simple command this call finds no entry
        // and changes nothing.
        _model.BasePutsBack(r.probe, r.currentEditor);
        break;
      case RelProbeJournal::Destroyed:
        // Simple commands report their destruction too; only selection bases are in the model. The
        // model and _bases must drop a base together, or RandomBase could hand out a dead pointer.
        if (_model.IsBaseAlive(r.probe)) {
          _model.BaseDestroyed(r.probe, r.currentEditor);
          for (auto it = _bases.begin(); it != _bases.end(); ++it) {
            if (*it == r.probe) {
              _bases.erase(it);
              break;
            }
          }
        }
        break;
      case RelProbeJournal::ObjectsHanded:
        ++(_model.IsBaseAlive(r.probe) ? _stats.selectionHandOvers : _stats.simpleRuns);
        CheckHandedObjects(r);
        break;
      case RelProbeJournal::PathsHanded:
        CheckHandedPaths(r);
        break;
      case RelProbeJournal::LateCall:
        Problem("a call reached a destroyed command");
        break;
      case RelProbeJournal::PanelCreated:
        break;
    }
    // A Built record is checked only now, after the switch, because the host had already saved the
    // name when the record came and the model had to catch up first.
    if (r.kind == RelProbeJournal::Built) CheckModel("after a selection base was built");
  }

  void CheckModel(const char* when) {
    std::string difference = _model.Compare(ActualSaved());
    if (!difference.empty()) Problem(difference + " (" + when + ")");
  }

  // The simple probe's objects are descriptors or tree nodes; the selection base's are the
  // implementation objects of the current selection's leaves, in order.
  void CheckHandedObjects(const RelProbeJournal::Record& r) {
    if (_model.IsBaseAlive(r.probe)) {
      VORFrmEditor* editor = VORFrmEditor::GetCurrentEditor();
      VORCSO* cso = editor ? editor->GetCSO() : nullptr;
      std::vector<VORBaseUnknown*> expected;
      // The selection counts from 1, so three paths are elements 1, 2 and 3. Paths without a leaf,
      // and leaves without an implementation object, add nothing: an object A, an empty path and
      // an object B give the expected list A, B.
      for (int i = 1; cso && i <= cso->GetSize(); ++i) {
        VORPathElement* path = cso->GetElement(i);
        VORBaseUnknown* leaf = path ? path->GetLeaf() : nullptr;
        VORBaseUnknown* impl = leaf ? leaf->GetImpl(0) : nullptr;
        if (impl) expected.push_back(impl);
      }
      // Only a selection of size zero must come without a list. One whose paths all lack an
      // implementation object is compared as usual, against an empty expected list.
      if (!cso || cso->GetSize() == 0) {
        if (r.listGiven) Problem("an empty selection was handed over as a list");
      } else if (r.items != expected) {
        Problem("the selection base received other objects than the selection's");
      }
      return;
    }
    for (VORBaseUnknown* item : r.items) {
      void* out = nullptr;
      bool descriptor = item && SUCCEEDED(item->QueryInterface(IID_VORIZEPNavObjDesc, &out)) && out;
      if (out) static_cast<VORBaseUnknown*>(out)->Release();
      // Cleared so that a second query that fails and leaves the pointer alone cannot cause a
      // second Release of the first interface.
      out = nullptr;
      bool node = item && SUCCEEDED(item->QueryInterface(IID_VORIImmUITreeNode, &out)) && out;
      if (out) static_cast<VORBaseUnknown*>(out)->Release();
      if (!descriptor && !node) Problem("RunCommand received an object that is neither kind");
    }
  }

  void CheckHandedPaths(const RelProbeJournal::Record& r) {
    VORFrmEditor* editor = VORFrmEditor::GetCurrentEditor();
    VORCSO* cso = editor ? editor->GetCSO() : nullptr;
    std::vector<VORBaseUnknown*> expected;
    // Unlike in CheckHandedObjects nothing is skipped here: empty paths count as well, so the list
    // must match the selection one to one, in order and with duplicates.
    for (int i = 1; cso && i <= cso->GetSize(); ++i) expected.push_back(cso->GetElement(i));
    if (r.items != expected)
      Problem("the selection base received other paths than the selection's");
  }

  // Enters the editor being opened into the model as soon as a record or event shows its pointer,
  // which can be before the opening call returns. It is recognised by its name, and clearing the
  // pending name makes this happen once per opening.
  void AdoptPendingEditor(VORFrmEditor* editor) {
    if (!editor || _pendingName.empty() || _model.IsOpen(editor)) return;
    if (editor->GetName() == _pendingName.c_str()) {
      _model.OpenEditor(editor, _pendingDefault);
      _pendingName.clear();
    }
  }

  void StartScenario() {
    _scenario.Start();
    RelProbeCmdBase::Register();
    RelProbeSimpleCommand::Register();
    _scenario.AddCoreTypePaths();
    RelNavObjectTraits t;
    // The objects below cover the branches of the checks: descriptors with a readable and an
    // unreadable id, tree nodes with and without an implementation object, an object of neither
    // kind, and an empty path. The traits are reused between calls, so a changed field also holds
    // for the next object.
    t.descriptor = true;
    t.typeName = RelScenario::PlainTypeName();
    _scenario.AddPath(_scenario.AddObject(t));
    t.idReadable = false;
    _scenario.AddPath(_scenario.AddObject(t));
    t = RelNavObjectTraits();
    t.treeNode = true;
    _scenario.AddPath(_scenario.AddObject(t));
    t.hasImpl = false;
    _scenario.AddPath(_scenario.AddObject(t));
    t = RelNavObjectTraits();  // neither kind
    _scenario.AddPath(_scenario.AddObject(t));
    _scenario.AddEmptyPath();
    OpenEditor(0);
  }

  void OpenEditor(int which) {
    const char* name = EditorName(which);
    if (VORHostInput::FindEditor(name)) return;
    const char* defaultCommand = kDefaults[Pick(4)];
    Trace(std::string("open ") + name + " default " + (defaultCommand ? defaultCommand : "(none)"));
    // Must be set before the opening call, since commands may already run inside it and
    // AdoptPendingEditor needs both values.
    _pendingName = name;
    _pendingDefault = RelDefaultCommandModel::FromHost(defaultCommand, defaultCommand == nullptr);
    VORFrmEditor* editor = _scenario.OpenEditor(name, defaultCommand);
    // Reached when nothing adopted the editor during the opening. If it was adopted, the model may
    // already have moved on, for example from the sign-on command to a restored "Select", and
    // entering the starting default again would undo that.
    if (editor && !_model.IsOpen(editor)) _model.OpenEditor(editor, _pendingDefault);
    _pendingName.clear();
  }

  void CloseEditor(VORFrmEditor* editor) {
    Trace(std::string("close ") + editor->GetName().ConvertToChar());
    VORHostInput::CloseEditor(editor);
    // OnHostEvent normally has removed the editor already; erasing it again does no harm. From
    // here on the pointer is only compared, not followed, as the editor is gone.
    _model.CloseEditor(editor);
    for (const auto& entry : _model.BaseEditors()) {
      if (entry.second == editor) Problem("a selection base outlived the closing of its editor");
    }
  }

  void StartCommand() {
    // Static, so the address passed as the argument stays valid after this method returns. Entries
    // 0 and 3 keep the default options.
    static RelProbeCmdBaseOptions options[4];
    options[1].panelResult = E_FAIL;
    options[2].closePanelInHooks = true;
    const unsigned which = Pick(6);
    const char* const names[] = {"VORImmSimpleCommand",        "VORImmCmdSSOLogin",
                                 RelProbeSimpleCommand::Key(), RelProbeCmdBase::Key(),
                                 RelProbeCmdBase::Key(),       "RelNoSuchCommand"};
    void* argument = nullptr;
    // This compares pointers, not text, so Key() has to return the same pointer at each call.
    if (names[which] == RelProbeCmdBase::Key()) argument = &options[Pick(4)];
    Trace(std::string("start ") + names[which]);
    // Raised only around the start, as the Built record arrives during that call. kDefaults names
    // no derived command, so no base is built by way of an editor's default.
    _probeBuildingBase = names[which] == RelProbeCmdBase::Key();
    HRESULT hr = VORHostInput::StartCommand(names[which], argument);
    _probeBuildingBase = false;
    if (which == 5 && SUCCEEDED(hr)) Problem("an unknown command name was started");
  }

  void Select() {
    const std::vector<VORPathElement*>& pool = _scenario.Paths();
    std::vector<VORPathElement*> chosen;
    unsigned n = Pick(4);
    // Drawn with repetition, so the same path can be selected twice; n may also be 0, which
    // selects an empty list.
    for (unsigned i = 0; i < n; ++i) chosen.push_back(pool[Pick(pool.size())]);
    switch (Pick(3)) {
      case 0:
        Trace("select " + std::to_string(n) + " paths");
        VORHostInput::Select(chosen.data(), static_cast<int>(chosen.size()));
        break;
      case 1:
        Trace("add to selection");
        VORHostInput::AddToSelection(pool[Pick(pool.size())]);
        break;
      default:
        Trace("clear selection");
        VORHostInput::ClearSelection();
        break;
    }
  }

  RelProbeCmdBase* RandomBase() {
    if (_bases.empty()) return nullptr;
    return _bases[Pick(_bases.size())];
  }

  // The case labels are weights out of twenty: four start a command, three select, three pick. A
  // seed replays only while the draws keep their order and number, so adding or moving a Pick call
  // changes what every seed does.
  void DoRandomInput() override {
    std::vector<VORFrmEditor*> editors = OpenEditors();
    switch (Pick(20)) {
      case 0:
        OpenEditor(Pick(kEditorCount));
        break;
      case 1:
        // The last open editor is closed only on one more draw in four, so that most steps have an
        // editor to work in.
        if (editors.size() > 1 || Pick(4) == 0) {
          if (!editors.empty()) CloseEditor(editors[Pick(editors.size())]);
        }
        break;
      case 2:
        SwitchToOneOf(editors);
        break;
      case 3:
      case 4:
      case 5:
      case 6:
        StartCommand();
        break;
      case 7:
      case 8:
      case 9:
        Select();
        break;
      case 10:
      case 11:
      case 12: {
        const std::vector<VORPathElement*>& pool = _scenario.Paths();
        VORPathElement* path = Pick(10) == 0 ? nullptr : pool[Pick(pool.size())];
        Trace("pick");
        VORHostInput::Pick(path, static_cast<int>(Pick(2)));
        break;
      }
      case 13:
      case 14:
        Trace("cancel focused");
        VORHostInput::CancelFocused();
        break;
      case 15:
        if (RelProbeCmdBase* base = RandomBase()) {
          Trace("cancel a selection base");
          base->Cancel(nullptr, nullptr);
          VORCommandEngine::Pump();
          // The base may be destroyed by now, so its pointer serves only as a key into the model.
          if (_model.IsBaseAlive(base)) Problem("a cancelled selection base survived the pump");
        }
        break;
      case 16:
        if (RelProbeCmdBase* base = RandomBase()) {
          Trace("close a panel");
          base->ClosePanel();
          VORCommandEngine::Pump();
          if (_model.IsBaseAlive(base)) Problem("a closed panel's command survived the pump");
        }
        break;
      case 17:
        SetRandomDefault(kDefaults, _model);
        break;
      case 18:
        // One draw in 20 times 15, or about one input in 300: some 16 resets in 5000 steps.
        if (Pick(15) == 0) FullReset();
        break;
      default:
        Trace("pump");
        VORCommandEngine::Pump();
        break;
    }
  }

  static RelDefaultCommandModel::Name ActualSaved() {
    return RelDefaultCommandModel::FromHost(SavedDefaultCommand.ConvertToChar(),
                                            SavedDefaultCommand.IsNull());
  }

  void CheckInvariants() override {
    if (VORHost::FaultCount() != 0) Problem(std::string("host fault: ") + VORHost::LastFault());
    std::string difference = _model.Compare(RelDefaultCommandModel::FromHost(
        SavedDefaultCommand.ConvertToChar(), SavedDefaultCommand.IsNull()));
    if (!difference.empty()) Problem(difference);
    // _bases shrinks only on a Destroyed record, so a base that the engine no longer knows but
    // that is still listed here never reported its destruction.
    for (RelProbeCmdBase* base : _bases) {
      if (!VORCommandEngine::IsAlive(base)) Problem("a selection base died without its destructor");
    }
  }

  // Closes every editor, cancels what lives outside one, and checks that only the scenario's own
  // objects are left; then starts the scenario again.
  void FullReset() {
    Trace("full reset");
    for (VORFrmEditor* e : OpenEditors()) CloseEditor(e);
    // Each pass either removes the last base or reports a problem, and a problem ends the loop, so
    // it cannot run forever.
    while (!_bases.empty() && !HasProblem()) {
      RelProbeCmdBase* base = _bases.back();
      base->Cancel(nullptr, nullptr);
      VORCommandEngine::Pump();
      if (!_bases.empty() && _bases.back() == base) Problem("a cancelled selection base survived");
    }
    CancelCommandsWithoutEditor();
    VORCommandEngine::Pump();
    CheckInvariants();
    if (VORCommandEngine::AliveCount() != 0) {
      std::string names;
      for (int i = 0; i < VORCommandEngine::AliveCount(); ++i) {
        VORCommand* c = VORCommandEngine::Alive(i);
        names += std::string(" ") + (c ? c->GetName().ConvertToChar() : "(null)") +
                 (c && !c->GetEditor() ? " (no editor)" : "");
      }
      Problem("commands alive after every editor closed:" + names);
    }
    std::string leftOver = _scenario.Finish();
    if (!leftOver.empty()) Problem(leftOver);
    ++_resets;
    // The model is kept across the restart: its editors are all closed by now, while the saved
    // name lives on in the module and must stay known.
    if (!HasProblem()) StartScenario();
  }

  long _resets = 0;
  Stats _stats;
  RelScenario _scenario;
  RelDefaultCommandModel _model;
  std::vector<RelProbeCmdBase*> _bases;  // live selection bases, borrowed
  bool _probeBuildingBase = false;
  // Empty except while an editor is being opened; _pendingDefault has a meaning only while this is
  // set.
  std::string _pendingName;
  RelDefaultCommandModel::Name _pendingDefault;
};

TEST(RandomLifecycles, SeededInputsKeepTheInvariants) {
  const long steps = RelRandomRun::StepsFromEnvironment(5000);
  for (unsigned seed : RelRandomRun::SeedsFromEnvironment()) {
    RandomLifecycle run(seed, steps);
    run.Run();
    const RandomLifecycle::Stats& c = run.Counts();
    std::printf(
        "[random] seed %u: %ld steps, %ld full resets; %ld derived commands built, %ld simple "
        "actions, %ld selection hand-overs, %ld sign-on activations (%ld restored the default)\n",
        seed, run.StepsDone(), run.Resets(), c.probesBuilt, c.simpleRuns, c.selectionHandOvers,
        c.signOnActivations, c.signOnRestores);
    // Stops at the first failing seed, after its counts were printed.
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace reliability
