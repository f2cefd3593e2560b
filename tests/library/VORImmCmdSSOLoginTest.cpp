// The sign-on command: creation by name, its activation, its one-state graph, and its ending.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VORCommandDictionary.h"
#include "VORCommandEngine.h"
#include "VORDialogState.h"
#include "VOREventStream.h"
#include "VORImmCmdSSOLogin.h"
#include "VORImmSimpleCommand.h"
#include "VORLibraryTestCommands.h"
#include "VORLibraryTestSupport.h"
#include "VORTestEventRecorder.h"

namespace {

// The recorder's own line format.
std::string Line(VORHostEventKind kind, const std::string& subject,
                 const std::string& detail = "") {
  return VORTestEventRecorder::Line(kind, subject, detail);
}

// Gives "(none)" both for a null editor and for an editor without a default name, so the checks
// can compare plain strings without testing for null first.
std::string DefaultOf(VORFrmEditor* editor) {
  const VORString* name = editor ? editor->GetDefaultCommand() : nullptr;
  return name ? name->ConvertToChar() : "(none)";
}

using SignOn = VOROwnedCommand<VORImmCmdSSOLogin>;

class SignOnTest : public VORLibraryTest {};

// Everything is checked right after StartCommand, with no Pump in between, so creation,
// activation, entry into the state, the transition and destruction must all happen inside that one
// call.
TEST_F(SignOnTest, CreatedByNameItEndsAtTheFirstEvaluation) {
  OpenEditor("Doc", "Select");
  EXPECT_NE(VORCommandDictionary::IsAvailable("VORImmCmdSSOLogin"), 0);
  // Has to exist before StartCommand, because the events to check are raised during that call.
  VORTestEventRecorder recorder;
  ASSERT_EQ(VORHostInput::StartCommand("VORImmCmdSSOLogin", nullptr), S_OK);
  const std::vector<std::string> expected{
      Line(VORHostEvent_CommandCreated, "VORImmCmdSSOLogin"),
      Line(VORHostEvent_CommandActivated, "VORImmCmdSSOLogin"),
      Line(VORHostEvent_StateEntered, "VORImmCmdSSOLogin", "InitialState"),
      Line(VORHostEvent_TransitionFired, "VORImmCmdSSOLogin", "InitialState -> (end)"),
      Line(VORHostEvent_CommandDestroyed, "VORImmCmdSSOLogin"),
  };
  EXPECT_TRUE(recorder.ContainsInOrder(expected)) << recorder.Explain(expected);
  // Searches the live commands by name instead of expecting an empty list, since other commands,
  // such as the editor's default, may still be alive.
  for (int i = 0; i < VORCommandEngine::AliveCount(); ++i)
    EXPECT_STRNE(VORCommandEngine::Alive(i)->GetName().ConvertToChar(), "VORImmCmdSSOLogin");
}

// Calls the factory directly with a null and a non-null argument and expects the same command both
// times. It then makes the allocation fail twice: a direct call answers null, and a start by name
// turns the same failure into E_FAIL.
TEST_F(SignOnTest, FactoryIgnoresItsArgumentAndFailsCleanly) {
  int argument = 0;
  for (void* given : {static_cast<void*>(nullptr), static_cast<void*>(&argument)}) {
    SCOPED_TRACE(given ? "non-null argument" : "null argument");
    // The owner takes the command in the same expression, so each round's command is given up
    // before the next round creates its own.
    SignOn command(static_cast<VORImmCmdSSOLogin*>(fctCreateVORImmCmdSSOLogin(given)));
    ASSERT_NE(command, nullptr);
    EXPECT_STREQ(command->GetName().ConvertToChar(), "VORImmCmdSSOLogin");
    EXPECT_EQ(command->GetMode(), VORCommandModeExclusive);
    EXPECT_EQ(command->GetBehavior(), 0u);
    EXPECT_STREQ(command->IsA(), "VORStateCommand");  // no meta-class of its own
  }
  // Counted once the loop's commands are out of scope. The failed creation must come back to
  // exactly this number, which shows that no half-built component stays behind.
  const long live = VORComponentAllocator::LiveComponents();
  VORComponentAllocator::FailNthAllocation(1);
  EXPECT_EQ(fctCreateVORImmCmdSSOLogin(nullptr), nullptr);
  EXPECT_EQ(VORComponentAllocator::LiveComponents(), live);
  // The editor is opened before the failure is armed. The other way round, one of the editor's own
  // allocations could use up the injected failure and the command would be created after all.
  OpenEditor("Doc", "Select");
  VORComponentAllocator::FailNthAllocation(1);
  EXPECT_EQ(VORHostInput::StartCommand("VORImmCmdSSOLogin", nullptr), E_FAIL);
}

// The saved name is written back only if the editor's default is the sign-on command itself and a
// name was saved. In the third row the default is "Select", so the saved "Elsewhere" is not used
// and "Select" stays.
TEST_F(SignOnTest, ActivatePutsTheSavedDefaultBackOnlyOverItself) {
  struct Row {
    const char* name;
    const char* editorDefault;  // null: the editor has none
    const char* saved;          // null: nothing saved since load
    const char* expected;
  };
  const Row rows[] = {
      {"DefaultIsSignOnAndSavedHoldsName", "VORImmCmdSSOLogin", "Select", "Select"},
      {"DefaultIsSignOnAndNothingSaved", "VORImmCmdSSOLogin", nullptr, "VORImmCmdSSOLogin"},
      {"DefaultIsAnotherName", "Select", "Elsewhere", "Select"},
      {"EditorWithoutDefault", nullptr, "Select", "(none)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A command belongs to the editor that is current when it is constructed, so each row opens
    // its own editor first. The check on GetEditor below confirms the link.
    VORFrmEditor* editor = OpenEditor(row.name, "Select");
    ASSERT_NE(editor, nullptr);
    SignOn command(new VORImmCmdSSOLogin());
    ASSERT_NE(command, nullptr);
    ASSERT_EQ(command->GetEditor(), editor);
    // The default and the saved name are set after the command is constructed, so Activate meets
    // exactly the row's state. A null in the row becomes a VORString built from null, which counts
    // as no name.
    editor->SetDefaultCommand(VORString(row.editorDefault));
    SavedDefaultCommand = VORString(row.saved);
    // The answer is Completed in every row, whether or not the default was changed, so callers
    // can't tell from it that a name was put back.
    EXPECT_EQ(command->Activate(nullptr, nullptr), VORStatusChangeRCCompleted);
    EXPECT_EQ(DefaultOf(editor), row.expected);
  }
}

// No editor is opened, so the command has none to restore. Activate must still complete, and the
// saved name must stay available.
TEST_F(SignOnTest, ActivateWithoutEditorChangesNothing) {
  SignOn command(new VORImmCmdSSOLogin());
  ASSERT_NE(command, nullptr);
  ASSERT_EQ(command->GetEditor(), nullptr);
  SavedDefaultCommand = VORString("Select");
  EXPECT_EQ(command->Activate(nullptr, nullptr), VORStatusChangeRCCompleted);
  EXPECT_STREQ(SavedDefaultCommand.ConvertToChar(), "Select");
}

TEST_F(SignOnTest, ActivateLooksAtItsOwnEditorNotTheCurrentOne) {
  VORFrmEditor* own = OpenEditor("Own", "Select");
  VORFrmEditor* current = OpenEditor("Current", "Select");
  // Switches back to "Own" before the command is created, because the command attaches to the
  // editor that is current at that moment.
  VORHostInput::SetCurrentEditor(own);
  own->SetDefaultCommand(VORString("VORImmCmdSSOLogin"));
  current->SetDefaultCommand(VORString("VORImmCmdSSOLogin"));
  SavedDefaultCommand = VORString("Select");
  new VORImmCmdSSOLogin();  // taken over by the engine of the editor "Own"
  // The engine starts it, in its own editor, while the other editor is current.
  VORHostInput::SetCurrentEditor(current);
  VORCommandEngine::Pump();
  EXPECT_EQ(DefaultOf(own), "Select");
  EXPECT_EQ(DefaultOf(current), "VORImmCmdSSOLogin");
  // Without this, "Current" would keep the sign-on command as its default beyond the end of the
  // test.
  current->SetDefaultCommand(VORString("Select"));
}

// A sign-on command that the engine starts without effect (no graph, no activation), so that the
// test calls the class's own Activate itself, with another editor current.
class IdleSignOn : public VORImmCmdSSOLogin {
 public:
  VORStatusChangeRC Activate(VORCommand*, VORNotification*) override {
    return VORStatusChangeRCCompleted;
  }
  // The class-qualified call bypasses virtual dispatch, which would otherwise end in the empty
  // override above.
  VORStatusChangeRC OwnActivate() { return VORImmCmdSSOLogin::Activate(nullptr, nullptr); }

 protected:
  // Without a graph there is no transition to end the command, so it is still alive after a Pump.
  void BuildGraph() override {}
};

TEST_F(SignOnTest, ActivateCalledWhileAnotherEditorIsCurrentChangesOnlyItsOwn) {
  VORFrmEditor* own = OpenEditor("Own", "Select");
  VORFrmEditor* current = OpenEditor("Current", "Select");
  VORHostInput::SetCurrentEditor(own);
  IdleSignOn* command = new IdleSignOn();  // the engine owns it; it waits in "Own"
  ASSERT_NE(command, nullptr);
  // Lets the engine start the command while both defaults are still "Select". The values under
  // test are set only afterwards, so OwnActivate alone can change them.
  VORCommandEngine::Pump();
  VORHostInput::SetCurrentEditor(current);
  ASSERT_NE(VORCommandEngine::IsAlive(command), 0);
  ASSERT_EQ(command->GetEditor(), own);
  ASSERT_EQ(VORFrmEditor::GetCurrentEditor(), current);
  own->SetDefaultCommand(VORString("VORImmCmdSSOLogin"));
  current->SetDefaultCommand(VORString("VORImmCmdSSOLogin"));
  SavedDefaultCommand = VORString("Select");
  EXPECT_EQ(command->OwnActivate(), VORStatusChangeRCCompleted);
  EXPECT_EQ(DefaultOf(own), "Select");
  EXPECT_EQ(DefaultOf(current), "VORImmCmdSSOLogin");
  current->SetDefaultCommand(VORString("Select"));
  // No transition ends this command, so the test asks for its destruction itself, and the Pump
  // that follows carries out the request.
  command->RequestDelayedDestruction();
  VORCommandEngine::Pump();
}

// The default is the sign-on command and a name is saved, the very state in which Activate would
// write "Elsewhere". Cancel must leave the default as it is.
TEST_F(SignOnTest, CancelAsksForDestructionAndLeavesTheDefaultAlone) {
  VORFrmEditor* editor = OpenEditor("Doc", "Select");
  SavedDefaultCommand = VORString("Elsewhere");
  SignOn command(new VORImmCmdSSOLogin());
  editor->SetDefaultCommand(VORString("VORImmCmdSSOLogin"));
  EXPECT_EQ(command->Cancel(nullptr, nullptr), VORStatusChangeRCCompleted);
  EXPECT_NE(command->IsDestructionRequested(), 0);
  EXPECT_EQ(DefaultOf(editor), "VORImmCmdSSOLogin");
  editor->SetDefaultCommand(VORString("Select"));
}

TEST_F(SignOnTest, GraphHoldsOneValuedAgentAndOneEndingTransition) {
  VOROwnedCommand<SignOnProbe> command(new SignOnProbe());
  ASSERT_NE(command, nullptr);
  command->BuildGraph();
  VORDialogState* state = command->GetInitialState(VORString("InitialState"));
  ASSERT_NE(state, nullptr);
  ASSERT_EQ(state->GetAgentCount(), 1);
  VORDialogAgent* agent = state->GetAgent(0);
  // The agent already has its output before any input arrives, which fits a transition that holds
  // at the first evaluation.
  EXPECT_NE(agent->IsOutputSet(), 0);
  EXPECT_EQ(agent->GetIdentifier().IsNull(), 1);
  EXPECT_EQ(agent->GetBehavior(), 0u);
  EXPECT_STREQ(agent->IsA(), "VORDialogAgent");
  // The transition holds from the start: evaluating the state ends the command.
  command->EnterInitialState();
  EXPECT_NE(command->IsDestructionRequested(), 0);
}

TEST_F(SignOnTest, SecondGraphReleasesTheFirstAgentAndAMissingStateKeepsIt) {
  VOROwnedCommand<SignOnProbe> command(new SignOnProbe());
  ASSERT_NE(command, nullptr);
  command->BuildGraph();
  VORDialogState* state = command->GetInitialState(VORString("InitialState"));
  ASSERT_EQ(state->GetAgentCount(), 1);
  VORDialogAgent* first = state->GetAgent(0);

  // Makes the probe's next BuildGraph find no initial state. The agent of the earlier graph must
  // then be neither released nor replaced.
  command->noInitialState = true;
  command->BuildGraph();
  EXPECT_EQ(first->IsDestructionRequested(), 0);
  EXPECT_EQ(state->GetAgentCount(), 1);

  command->noInitialState = false;
  command->BuildGraph();
  // Release is only a request at this point. The first agent exists until the next Pump, so it can
  // still be questioned here.
  EXPECT_NE(first->IsDestructionRequested(), 0);
  // Takes the last agent rather than index 0, since the state may still list the first one.
  VORDialogAgent* second = state->GetAgent(state->GetAgentCount() - 1);
  EXPECT_NE(second, first);
  EXPECT_NE(second->IsOutputSet(), 0);
  EXPECT_EQ(second->IsDestructionRequested(), 0);

  // The destructor releases the agent it holds, the second one, the same way.
  command.reset();
  VORCommandEngine::Pump();
  EXPECT_FALSE(VORCommandEngine::IsAlive(first));
  EXPECT_FALSE(VORCommandEngine::IsAlive(second));
}

// No graph was built, so the destructor has no agent to release and must cope with that. The live
// count returns to its starting value.
TEST_F(SignOnTest, DestroyedBeforeItsGraphReleasesNoAgent) {
  const long live = VORComponentAllocator::LiveComponents();
  VORCommandDeletion(new VORImmCmdSSOLogin());
  VORCommandEngine::Pump();
  EXPECT_EQ(VORComponentAllocator::LiveComponents(), live);
}

TEST_F(SignOnTest, AgentThatCannotBeAllocatedLeavesTheGraphEmptyAndEndsTheCommand) {
  VOROwnedCommand<SignOnProbe> command(new SignOnProbe());
  ASSERT_NE(command, nullptr);
  // Asking for the state first means it exists before the failure is armed, so the allocation that
  // fails is the one for the agent in BuildGraph.
  VORDialogState* state = command->GetInitialState(VORString("InitialState"));
  ASSERT_NE(state, nullptr);
  VORComponentAllocator::FailNthAllocation(1);
  command->BuildGraph();
  // Zero disarms the injection, so that later allocations work normally.
  VORComponentAllocator::FailNthAllocation(0);
  EXPECT_EQ(state->GetAgentCount(), 0);
  EXPECT_NE(command->IsDestructionRequested(), 0) << "without a transition nothing else would";
}

// The shared rule of the library's commands: index 0 and below is the class's own name, higher
// indexes go to VORDialogAgent one step lower.
TEST_F(SignOnTest, ResourceFilenamesOfTheLibrarysCommands) {
  VOROwnedCommand<VORDialogAgent> plainAgent(new VORDialogAgent());
  // Declared before the commands, so it is destroyed after the command that was given its address.
  SimpleCommandRecord record;
  VOROwnedCommand<VORCommand> commands[] = {
      VOROwnedCommand<VORCommand>(new VORImmCmdSSOLogin()),
      VOROwnedCommand<VORCommand>(
          static_cast<VORImmSimpleCommand*>(fctCreateVORImmSimpleCommand(nullptr))),
      VOROwnedCommand<VORCommand>(new RecordingSimpleCommand(&record, "AnotherName")),
  };
  // The third command is named "AnotherName" but still answers "VORImmSimpleCommand": the file
  // name follows the class, not the name of the instance.
  const char* const ownNames[] = {"VORImmCmdSSOLogin", "VORImmSimpleCommand",
                                  "VORImmSimpleCommand"};
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE(ownNames[c]);
    ASSERT_NE(commands[c], nullptr);
    struct Row {
      int index;
      const char* expected;
    };
    // Index 2 must give what a plain agent answers for index 1, and index 1 what it answers for 0.
    // Comparing with a real agent avoids fixing the base class's answers here.
    const Row rows[] = {{-1, ownNames[c]},
                        {0, ownNames[c]},
                        {1, plainAgent->GetResourceFilename(0)},
                        {2, plainAgent->GetResourceFilename(1)}};
    for (const Row& row : rows) {
      SCOPED_TRACE("index " + std::to_string(row.index));
      const char* answer = commands[c]->GetResourceFilename(row.index);
      EXPECT_STREQ(answer ? answer : "(null)", row.expected ? row.expected : "(null)");
    }
  }
}

}  // namespace
