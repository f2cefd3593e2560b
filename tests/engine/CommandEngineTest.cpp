#include <gtest/gtest.h>

#include <string>

#include "EngineTestSupport.h"
#include "TestCommands.h"
#include "VORCSO.h"
#include "VORCSOChangeNotification.h"
#include "VORCommandDictionary.h"
#include "VORCommandEngine.h"
#include "VORCommandSelector.h"
#include "VOREventStream.h"
#include "VORFrmEditor.h"
#include "VORHostInput.h"
#include "VORSubscriber.h"

namespace {

// Gives each test empty tallies and the three dictionary keys that StartCommand and the editors'
// default commands use.
class CommandEngineTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The tallies and the next default live outside the fixture object, so what an earlier test
    // left there would otherwise be counted in this one.
    Tallies().clear();
    EndsAtOnceCommand::NextDefault().clear();
    RegisterTestCommands();
  }
  // Static and apart from SetUp because the cost test calls it again after each VORHost::Reset.
  static void RegisterTestCommands() {
    VORCommandDictionary::Register("Exclusive", [](void*) -> VORBaseUnknown* {
      return new CountingCommand("Exclusive", VORCommandModeExclusive);
    });
    VORCommandDictionary::Register("Shared", [](void*) -> VORBaseUnknown* {
      return new CountingCommand("Shared", VORCommandModeShared);
    });
    VORCommandDictionary::Register("EndsAtOnce",
                                   [](void*) -> VORBaseUnknown* { return new EndsAtOnceCommand; });
  }
  // Null stands for no editor, no selector or a free focus alike.
  static VORCommand* Focused(VORFrmEditor* editor) {
    VORCommandSelector* s = editor ? editor->GetCommandSelector() : nullptr;
    return s ? s->GetActivatedCommand() : nullptr;
  }
  static std::string FocusName(VORFrmEditor* editor) {
    VORCommand* c = Focused(editor);
    return c ? c->GetName().ConvertToChar() : "(none)";
  }
};

TEST_F(CommandEngineTest, ANewExclusiveCommandTakesTheFocus) {
  VORFrmEditor* editor = VORHostInput::OpenEditor("Doc", "Select");
  EXPECT_EQ(FocusName(editor), "Select");

  // Built directly rather than by StartCommand, to see the state between construction and the
  // pump: the command has its editor already but is still pending.
  VORCommand* first = new CountingCommand("Exclusive", VORCommandModeExclusive);
  EXPECT_EQ(first->GetEditor(), editor);
  EXPECT_EQ(VORCommandEngine::PendingCount(), 1);
  EXPECT_EQ(Tallies()["Exclusive"].activated, 0);  // nothing starts before the pump
  VORCommandEngine::Pump();
  EXPECT_EQ(VORCommandEngine::PendingCount(), 0);
  EXPECT_EQ(Focused(editor), first);
  EXPECT_EQ(VORCommandSelector::GetCommandSelectorInstance(first, 0)->GetActivatedCommand(), first);

  ASSERT_EQ(VORHostInput::StartCommand("Exclusive", nullptr), S_OK);
  // From here first is no more than an address to ask about; it must not be dereferenced.
  EXPECT_FALSE(VORCommandEngine::IsAlive(first));  // cancelled, then destroyed
  // Both instances share one tally: two activations, but one cancellation and one destruction,
  // which belong to the first.
  EXPECT_EQ(Tallies()["Exclusive"].activated, 2);
  EXPECT_EQ(Tallies()["Exclusive"].cancelled, 1);
  EXPECT_EQ(Tallies()["Exclusive"].destroyed, 1);
  EXPECT_EQ(FocusName(editor), "Exclusive");
  // The new instance alone: "Select" ended when the first exclusive command took the focus from
  // it.
  EXPECT_EQ(VORCommandEngine::AliveCount(), 1);

  // When it is cancelled the focus is free and the default command comes back.
  EXPECT_EQ(VORHostInput::CancelFocused(), 1);
  EXPECT_EQ(FocusName(editor), "Select");
  EXPECT_EQ(Tallies()["Exclusive"].destroyed, 2);
}

TEST_F(CommandEngineTest, ASharedCommandStartsBesideTheFocus) {
  VORFrmEditor* editor = VORHostInput::OpenEditor("Doc", "Select");
  VORCommand* select = Focused(editor);
  ASSERT_EQ(VORHostInput::StartCommand("Shared", nullptr), S_OK);
  ASSERT_EQ(VORHostInput::StartCommand("Shared", nullptr), S_OK);
  EXPECT_EQ(Focused(editor), select);
  EXPECT_EQ(Tallies()["Shared"].activated, 2);
  // "Select" and the two shared commands.
  EXPECT_EQ(VORCommandEngine::AliveCount(), 3);

  // Exclusive commands come and go; shared ones stay until their editor closes.
  ASSERT_EQ(VORHostInput::StartCommand("Exclusive", nullptr), S_OK);
  // This ends "Exclusive", and the default returns as a new "Select" built after both shared
  // commands. The living are then Shared, Shared, Select, so Alive(1) below is a shared one.
  VORHostInput::CancelFocused();
  EXPECT_EQ(FocusName(editor), "Select");
  EXPECT_EQ(Tallies()["Shared"].cancelled, 0);
  EXPECT_EQ(VORCommandEngine::AliveCount(), 3);

  // One shared command can be cancelled by its id; the focus is not touched, a stale id is
  // harmless.
  const long sharedId = VORCommandEngine::Alive(1)->GetCommandId();
  VORCommand* focus = Focused(editor);
  EXPECT_EQ(VORHostInput::CancelCommand(sharedId), 1);
  EXPECT_EQ(Tallies()["Shared"].cancelled, 1);
  EXPECT_EQ(Tallies()["Shared"].destroyed, 1);
  EXPECT_EQ(Focused(editor), focus);
  EXPECT_EQ(VORHostInput::CancelCommand(sharedId), 0);

  VORHostInput::CloseEditor(editor);
  // One was cancelled by its id above, the other by the closing of its editor.
  EXPECT_EQ(Tallies()["Shared"].cancelled, 2);
  EXPECT_EQ(Tallies()["Shared"].destroyed, 2);
  EXPECT_EQ(VORCommandEngine::AliveCount(), 0);
  EXPECT_EQ(VORFrmEditor::GetCurrentEditor(), nullptr);
}

// The default ends during its own start and leaves the focus free, which is the very state that
// calls for the default. The engine must therefore start it once per input, or the pump would
// never finish.
TEST_F(CommandEngineTest, ADefaultCommandThatEndsAtOnceDoesNotMakeThePumpLoop) {
  recorder.RecordOnly({VORHostEvent_CommandCreated, VORHostEvent_CommandDestroyed});
  VORFrmEditor* editor = VORHostInput::OpenEditor("Doc", "EndsAtOnce");
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(Tallies()["EndsAtOnce"].activated, 1);
  EXPECT_EQ(Tallies()["EndsAtOnce"].destroyed, 1);
  EXPECT_EQ(Focused(editor), nullptr);
  EXPECT_EQ(VORCommandEngine::AliveCount(), 0);
  // Each later input brings it back once more.
  VORHostInput::ClearSelection();
  // The selection was empty already, so it is the input itself, not a change of selection, that
  // brings the default back.
  EXPECT_EQ(Tallies()["EndsAtOnce"].activated, 2);
  EXPECT_TRUE(EventsAre(recorder, {"command-created EndsAtOnce", "command-destroyed EndsAtOnce",
                                   "command-created EndsAtOnce", "command-destroyed EndsAtOnce"}));
}

// The limit of one start per pump must not hold back a different default: "EndsAtOnce" names
// "Select" as the new one while it runs, and OpenEditor returns with "Select" in focus, no further
// input needed.
TEST_F(CommandEngineTest, ADefaultThatPutsAnotherDefaultBackLetsThatOneComeInTheSamePump) {
  EndsAtOnceCommand::NextDefault() = "Select";
  VORFrmEditor* editor = VORHostInput::OpenEditor("Doc", "EndsAtOnce");
  EXPECT_EQ(Tallies()["EndsAtOnce"].activated, 1);
  ASSERT_NE(editor->GetDefaultCommand(), nullptr);
  EXPECT_EQ(*editor->GetDefaultCommand(), "Select");
  EXPECT_EQ(FocusName(editor), "Select");
}

// A default command that never takes the focus (a shared one) comes back only while no instance
// of it lives in the editor: inputs do not pile instances up; when the instance ends, the next
// input brings one back.
TEST_F(CommandEngineTest, ASharedDefaultCommandComesBackOnlyWhileNoInstanceOfItLives) {
  VORFrmEditor* editor = VORHostInput::OpenEditor("Doc", "Shared");
  ASSERT_NE(editor, nullptr);
  // The focus stays free although the default is running, so a free focus alone cannot decide
  // whether to start it again.
  EXPECT_EQ(Focused(editor), nullptr);
  EXPECT_EQ(Tallies()["Shared"].activated, 1);
  // Neither input has anything to change or pick, yet each gives the engine an occasion to bring
  // the default back; without the rule there would be about a thousand instances.
  for (int i = 0; i < 1000; ++i) {
    if (i % 2)
      VORHostInput::ClearSelection();
    else
      VORHostInput::Pick(nullptr, 0);
  }
  EXPECT_EQ(VORCommandEngine::AliveCount(), 1);
  EXPECT_EQ(Tallies()["Shared"].activated, 1);

  // Cancelling is an input too: the old instance goes and its successor starts within this one
  // call, hence one destroyed, two activated and still one alive.
  EXPECT_EQ(VORHostInput::CancelCommand(VORCommandEngine::Alive(0)->GetCommandId()), 1);
  EXPECT_EQ(Tallies()["Shared"].destroyed, 1);
  EXPECT_EQ(Tallies()["Shared"].activated, 2) << "the default came back once its instance went";
  EXPECT_EQ(VORCommandEngine::AliveCount(), 1);

  // The rule is the editor's: another editor with the same default has an instance of its own.
  VORFrmEditor* other = VORHostInput::OpenEditor("Other", "Shared");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(VORCommandEngine::AliveCount(), 2);
}

// Every input costs what it changes: opening, selecting, picking, starting, cancelling, switching
// and closing cost the engine the same work beside 10 open editors as beside 2,000.
TEST_F(CommandEngineTest, AnInputCostsTheSameWhateverTheNumberOfEditors) {
  auto workOfInputs = [](int editors) {
    // The reset keeps the editors of the first measurement out of the second, and the keys are
    // registered anew so that StartCommand finds them.
    VORHost::Reset();
    RegisterTestCommands();
    for (int i = 0; i < editors; ++i)
      VORHostInput::OpenEditor(("Editor" + std::to_string(i)).c_str(), "Select");
    // Read after the background editors are open, so that their own opening is not part of the
    // result.
    const long before = VORCommandEngine::ExaminedCount();
    VORFrmEditor* doc = VORHostInput::OpenEditor("Doc", "Select");
    VORHostInput::ClearSelection();
    VORHostInput::Pick(nullptr, 0);
    VORHostInput::StartCommand("Exclusive", nullptr);
    VORHostInput::StartCommand("Shared", nullptr);
    VORHostInput::CancelFocused();
    // Finding an editor by name is inside the measured stretch, so a search through all open
    // editors that the engine counted would show up as well.
    VORHostInput::SetCurrentEditor(VORHostInput::FindEditor("Editor0"));
    VORHostInput::SetCurrentEditor(doc);
    VORHostInput::CloseEditor(doc);
    return VORCommandEngine::ExaminedCount() - before;
  };
  const long few = workOfInputs(10);
  const long many = workOfInputs(2000);
  // A counter that never moved would make the comparison below hold for nothing.
  EXPECT_GT(few, 0);
  // Exact equality is possible because the engine's count of examined items is compared, not time.
  EXPECT_EQ(many, few);
}

// Starts and the reading of the state after each statement cost the same beside 100 commands alive
// as beside 2,000: the default command that comes back when the focus is free is found alive or
// not without walking the editor's commands, and the first commands and their number are read
// without walking the rest.
TEST_F(CommandEngineTest, AnInputCostsTheSameWhateverTheNumberOfCommandsAlive) {
  auto workOfInputs = [](int alive) {
    VORHost::Reset();
    RegisterTestCommands();
    VORHostInput::OpenEditor("Doc", "Select");
    for (int i = 0; i < alive; ++i) VORHostInput::StartCommand("Shared", nullptr);
    EXPECT_EQ(VORCommandEngine::AliveCount(), alive + 1);
    auto readState = [] {
      for (int i = 0; i < 9; ++i) VORCommandEngine::Alive(i);
      return VORCommandEngine::AliveCount();
    };
    const long before = VORCommandEngine::ExaminedCount();
    VORHostInput::StartCommand("Exclusive", nullptr);  // Select is cancelled
    readState();
    VORHostInput::CancelFocused();  // the focus is free: Select comes back
    readState();
    VORHostInput::StartCommand("Shared", nullptr);
    readState();
    EXPECT_EQ(VORHostInput::CancelCommand(
                  VORCommandEngine::Alive(VORCommandEngine::AliveCount() - 1)->GetCommandId()),
              1);
    VORHostInput::ClearSelection();
    readState();
    return VORCommandEngine::ExaminedCount() - before;
  };
  const long few = workOfInputs(100);
  const long many = workOfInputs(2000);
  EXPECT_GT(few, 0);
  EXPECT_EQ(many, few);
  EXPECT_EQ(FocusName(VORHostInput::FindEditor("Doc")), "Select");
}

TEST_F(CommandEngineTest, DefaultCommandOfAnEditorIsSetClearedAndReported) {
  recorder.RecordOnly({VORHostEvent_DefaultCommandChanged});
  VORFrmEditor* editor = VORHostInput::OpenEditor("Doc", nullptr);
  EXPECT_EQ(editor->GetDefaultCommand(), nullptr);
  EXPECT_EQ(Focused(editor), nullptr);
  editor->SetDefaultCommand("Select");
  editor->SetDefaultCommand("Select");  // unchanged: no event
  // Passes back the name the editor itself gave out, which is again no change.
  editor->SetDefaultCommand(*editor->GetDefaultCommand());
  // An empty name clears the default: the getter gives null and the event carries no name.
  editor->SetDefaultCommand("");
  EXPECT_EQ(editor->GetDefaultCommand(), nullptr);
  // Clearing what is already clear is silent, so the five calls leave two events.
  editor->SetDefaultCommand(VORString());
  EXPECT_TRUE(
      EventsAre(recorder, {"default-command-changed Doc Select", "default-command-changed Doc"}));
}

TEST_F(CommandEngineTest, EachEditorRunsItsOwnCommands) {
  VORFrmEditor* first = VORHostInput::OpenEditor("First", "Select");
  VORFrmEditor* second = VORHostInput::OpenEditor("Second", "Select");
  // Opening an editor makes it the current one, which is why "Exclusive" below starts in Second.
  EXPECT_EQ(VORFrmEditor::GetCurrentEditor(), second);
  EXPECT_EQ(VORHostInput::FindEditor("First"), first);
  VORCommand* firstSelect = Focused(first);
  ASSERT_NE(firstSelect, nullptr);
  EXPECT_EQ(firstSelect->GetEditor(), first);

  ASSERT_EQ(VORHostInput::StartCommand("Exclusive", nullptr), S_OK);  // in the current editor
  EXPECT_EQ(FocusName(second), "Exclusive");
  // The very same instance, not a restarted "Select": a start in one editor leaves the other's
  // focus alone.
  EXPECT_EQ(Focused(first), firstSelect);

  // A pick goes to the current editor's focus: here "Select" replaces First's selection.
  VORHostInput::SetCurrentEditor(first);
  VORPathElement* path = PickablePath();
  // With 0 the pick replaces the selection, with 1 it adds to it; hence the sizes 1 and then 2.
  EXPECT_EQ(VORHostInput::Pick(path, 0), 1);
  EXPECT_EQ(first->GetCSO()->GetSize(), 1);
  EXPECT_EQ(second->GetCSO()->GetSize(), 0);
  EXPECT_EQ(VORHostInput::Pick(PickablePath(), 1), 1);  // adds
  EXPECT_EQ(first->GetCSO()->GetSize(), 2);

  // Closing the current editor makes the most recent remaining one current.
  VORHostInput::CloseEditor(first);
  EXPECT_EQ(VORFrmEditor::GetCurrentEditor(), second);
  EXPECT_EQ(VORHostInput::FindEditor("First"), nullptr);
  // What is left is Second's "Exclusive"; First's "Select" went with its editor.
  EXPECT_EQ(VORCommandEngine::AliveCount(), 1);
}

// Reports each change it hears of, as a command on the selection does.
class CsoWatcher : public VORSubscriber {
 public:
  void OnChange(const char*, void*, VORNotification*, void*, int) {
    ++calls;
    VOREventStream::Publish(VORHostEvent_Report, 0, "Watcher", "heard");
  }
  int calls = 0;
};

TEST_F(CommandEngineTest, SelectionInputChangesAndReportsTheSelectionOnce) {
  recorder.RecordOnly({VORHostEvent_SelectionChanged, VORHostEvent_Report});
  VORFrmEditor* editor = VORHostInput::OpenEditor("Doc", "Select");
  CsoWatcher* watcher = new CsoWatcher;
  ASSERT_NE(watcher->AddCallback(editor->GetCSO(), VORCSOChangeNotification::ClassName(),
                                 static_cast<VORSubscriberMethod>(&CsoWatcher::OnChange), nullptr),
            0);
  VORPathElement* a = PickablePath();
  VORPathElement* b = PlainPath();
  VORPathElement* both[] = {a, b};
  VORHostInput::Select(both, 2);
  VORHostInput::AddToSelection(a);  // already there: no change
  VORHostInput::ClearSelection();
  VORHostInput::ClearSelection();  // already empty
  EXPECT_EQ(watcher->calls, 2);
  // Each change before what its subscribers report of it.
  EXPECT_TRUE(EventsAre(recorder, {"selection-changed Doc 2", "report Watcher heard",
                                   "selection-changed Doc 0", "report Watcher heard"}));
  // A pick that Select takes changes the selection the same way.
  recorder.Clear();
  EXPECT_EQ(VORHostInput::Pick(b, 0), 1);
  EXPECT_TRUE(EventsAre(recorder, {"selection-changed Doc 1", "report Watcher heard"}));
  // Closing the editor destroys its selection, which ends the subscription.
  VORHostInput::CloseEditor(editor);
  EXPECT_EQ(watcher->OpenSubscriptionCount(), 0);
  watcher->Release();
}

// Builds a command and pumps from inside its own activation, then notes whether the child had
// started by then.
class PumpingCommand : public VORCommand {
 public:
  PumpingCommand() : VORCommand("Pumping", VORCommandModeShared) {}
  VORStatusChangeRC Activate(VORCommand*, VORNotification*) override {
    child = new CountingCommand("Child", VORCommandModeShared);
    VORCommandEngine::Pump();  // not re-entrant: returns at once
    // Must be read before returning, since the outer pump starts the child afterwards. A nested
    // pump that did work would give 1 here.
    childStartedInside = Tallies()["Child"].activated;
    return VORStatusChangeRCCompleted;
  }
  VORCommand* child = nullptr;
  // Starts at -1 so that an activation that never ran is not mistaken for the expected 0.
  int childStartedInside = -1;
};

TEST_F(CommandEngineTest, ACommandBuiltInsideAnotherStartsAfterItsCallReturns) {
  VORHostInput::OpenEditor("Doc", "Select");
  PumpingCommand* parent = new PumpingCommand;
  VORCommandEngine::Pump();
  // The parent can still be read after the pump: it is shared and nothing asked for its end.
  EXPECT_EQ(parent->childStartedInside, 0);
  // The single outer pump also took up the child, although it was built while that pump was
  // running.
  EXPECT_EQ(Tallies()["Child"].activated, 1);
  EXPECT_EQ(parent->child->GetEditor(), VORFrmEditor::GetCurrentEditor());
}

// Closes the editor it runs in during its activation. Were the closing done on the spot, the
// command would be destroyed while its own method is still on the stack.
class ClosingCommand : public CountingCommand {
 public:
  ClosingCommand() : CountingCommand("Closing", VORCommandModeExclusive) {}
  VORStatusChangeRC Activate(VORCommand* client, VORNotification* n) override {
    // Counted first, so the tally shows the activation whatever the closing does.
    CountingCommand::Activate(client, n);
    VORHostInput::CloseEditor(GetEditor());  // its own editor, from inside its own call
    return VORStatusChangeRCCompleted;
  }
};

TEST_F(CommandEngineTest, AnEditorClosedFromInsideItsCommandClosesAfterTheCall) {
  VORFrmEditor* editor = VORHostInput::OpenEditor("Doc", "Select");
  // The pointer is not kept, because the command is gone once the pump returns; the tallies tell
  // what happened to it.
  new ClosingCommand;
  VORCommandEngine::Pump();
  EXPECT_EQ(VORHostInput::FindEditor("Doc"), nullptr);
  EXPECT_EQ(VORFrmEditor::GetCurrentEditor(), nullptr);
  EXPECT_EQ(Tallies()["Closing"].activated, 1);
  // The activation runs to its end and the command is then cancelled and destroyed once, like any
  // other in a closing editor.
  EXPECT_EQ(Tallies()["Closing"].cancelled, 1);
  EXPECT_EQ(Tallies()["Closing"].destroyed, 1);
  EXPECT_EQ(VORCommandEngine::AliveCount(), 0);
  (void)editor;
}

TEST_F(CommandEngineTest, DelayedDestructionHappensAtThePump) {
  VORHostInput::OpenEditor("Doc", "Select");
  VORCommand* shared = new CountingCommand("Shared", VORCommandModeShared);
  VORCommandEngine::Pump();
  shared->RequestDelayedDestruction();
  shared->RequestDelayedDestruction();  // asking again changes nothing
  // The request sets a mark and no more: until the next pump the command is alive and its methods
  // can be called.
  EXPECT_TRUE(VORCommandEngine::IsAlive(shared));
  EXPECT_TRUE(shared->IsDestructionRequested());
  VORCommandEngine::Pump();
  EXPECT_FALSE(VORCommandEngine::IsAlive(shared));
  // One destruction for two requests.
  EXPECT_EQ(Tallies()["Shared"].destroyed, 1);

  // A command that ends before it was ever started is destroyed without being activated.
  VORCommand* never = new CountingCommand("Never", VORCommandModeExclusive);
  // The command is still pending here, so the pump finds it both waiting to start and asked to
  // end; the end wins.
  never->RequestDelayedDestruction();
  VORCommandEngine::Pump();
  EXPECT_EQ(Tallies()["Never"].activated, 0);
  EXPECT_EQ(Tallies()["Never"].destroyed, 1);
}

// Runs without an editor, so no default command adds an entry of its own and the list holds
// exactly a and b, oldest first.
TEST_F(CommandEngineTest, SerialsAndTheAliveListFollowBuildOrder) {
  VORCommand* a = new CountingCommand("A", VORCommandModeShared);
  VORCommand* b = new CountingCommand("B", VORCommandModeShared);
  EXPECT_EQ(a->GetEditor(), nullptr);  // no editor open
  EXPECT_GT(a->GetCommandId(), 0);
  EXPECT_LT(a->GetCommandId(), b->GetCommandId());
  EXPECT_EQ(VORCommandEngine::Alive(0), a);
  EXPECT_EQ(VORCommandEngine::Alive(1), b);
  EXPECT_EQ(b->GetMode(), VORCommandModeShared);
  VORCommandEngine::Pump();
  EXPECT_EQ(Tallies()["A"].activated, 1);  // started even without an editor
  // Ends a and b; neither pointer may be used after this.
  VORHost::Reset();
  EXPECT_EQ(VORCommandEngine::AliveCount(), 0);
  VORCommand* c = new CountingCommand("C", VORCommandModeShared);
  EXPECT_EQ(c->GetCommandId(), 1);  // serials start again after a reset
}

}  // namespace
