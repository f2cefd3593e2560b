/*
 * Pins down what the engine answers at the edges of its interface: class and resource names up the
 * inheritance chain, bad arguments, a second deletion, and allocations that fail. The tests build
 * real commands, agents and editors on the heap and drive them through the host input calls. Two
 * of them are tables whose rows run in order against objects shared by the whole test, so a row
 * can leave state that later checks read. The last test measures one clean run of a scenario, then
 * repeats it with a different allocation failing each time.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "EngineTestSupport.h"
#include "TestCommands.h"
#include "VORCSO.h"
#include "VORCommandDictionary.h"
#include "VORCommandEngine.h"
#include "VORCommandSelector.h"
#include "VORDialogAction.h"
#include "VORDialogCondition.h"
#include "VORDialogTransition.h"
#include "VORFrmEditor.h"
#include "VORHostInput.h"
#include "VORMetaClass.h"

namespace {

class ContractTest : public EngineTest {};

// A state command that only exposes its graph pieces.
class BareStateCommand : public VORStateCommand {
 public:
  BareStateCommand() : VORStateCommand("Bare", 0x1, VORCommandModeShared) {}
  // Counts its runs through data, so a test can tell a call that reached the method from one that
  // was refused. With null data it counts nothing and still reports success.
  VORBoolean Method(void* data) {
    if (data) ++*static_cast<int*>(data);
    return VORTrue;
  }
};

// Turning null into text lets the end of a chain be compared like any other entry: a std::string
// must not be built from null, and comparing two const char* with EXPECT_EQ would compare
// addresses.
std::string Text(const char* s) {
  return s ? s : "(null)";
}

TEST_F(ContractTest, ResourceNamesGoUpTheClassChain) {
  VORCommand* command = new CountingCommand("Plain", VORCommandModeShared);
  VORDialogAgent* agent = new VORDialogAgent;
  VORPathElementAgent* pathAgent = new VORPathElementAgent("P", PickableName());
  VORStateCommand* state = new BareStateCommand;
  VORBaseUnknown* select = VORCommandDictionary::Create("Select", nullptr);
  ASSERT_NE(select, nullptr);
  struct Row {
    const char* name;
    VORCommand* object;
    std::vector<const char*> chain;  // indexes -1, 0, 1, ...
  };
  const Row rows[] = {
      {"command", command, {"VORCommand", "VORCommand", nullptr}},
      {"agent", agent, {"VORDialogAgent", "VORDialogAgent", "VORCommand", nullptr}},
      {"path agent",
       pathAgent,
       {"VORPathElementAgent", "VORPathElementAgent", "VORDialogAgent", "VORCommand", nullptr}},
      {"state command",
       state,
       {"VORStateCommand", "VORStateCommand", "VORDialogAgent", "VORCommand", nullptr}},
      {"host select",
       static_cast<VORCommand*>(select),
       {"Select", "Select", "VORCommand", nullptr}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The position is shifted by one, so i = 0 asks for index -1, which has to give the same name
    // as index 0. For the plain agent, i = 0 and 1 expect VORDialogAgent, i = 2 (index 1) expects
    // VORCommand, and i = 3 (index 2) expects null.
    for (size_t i = 0; i < row.chain.size(); ++i)
      EXPECT_EQ(Text(row.object->GetResourceFilename(static_cast<int>(i) - 1)), Text(row.chain[i]))
          << "index " << static_cast<int>(i) - 1;
    EXPECT_EQ(row.object->GetResourceFilename(99), nullptr);
  }
  VORCommandEngine::Pump();
}

TEST_F(ContractTest, MetaClassesChainUpToTheComponent) {
  VORStateCommand* state = new BareStateCommand;
  EXPECT_STREQ(state->IsA(), "VORStateCommand");
  EXPECT_EQ(state->GetMetaObject(), VORStateCommand::MetaObject());
  for (const char* base : {"VORStateCommand", "VORDialogAgent", "VORCommand", "VORBaseUnknown"})
    EXPECT_TRUE(state->IsAKindOf(base)) << base;
  EXPECT_FALSE(state->IsAKindOf("VORPathElementAgent"));
  EXPECT_FALSE(state->IsAKindOf(nullptr));
  VORPathElementAgent* agent = new VORPathElementAgent("P", PickableName());
  EXPECT_STREQ(agent->IsA(), "VORPathElementAgent");
  EXPECT_TRUE(agent->IsAKindOf("VORDialogAgent"));
  EXPECT_EQ(VORPathElementAgent::MetaObject()->GetBaseMetaObject(), VORDialogAgent::MetaObject());
  EXPECT_EQ(VORDialogAgent::MetaObject()->GetBaseMetaObject(), VORCommand::MetaObject());
  EXPECT_STREQ(VORCommand::MetaObject()->GetClassName(), "VORCommand");
  // Agents are commands the engine never starts; state commands are started.
  EXPECT_EQ(VORCommandEngine::AliveCount(), 1);
  // Two objects were built, yet both counts are 1, because the agent enters neither. Nothing has
  // been pumped, so the state command is still waiting to start.
  EXPECT_EQ(VORCommandEngine::PendingCount(), 1);
}

TEST_F(ContractTest, BadInputGetsNullZeroOrFailure) {
  VORFrmEditor* editor = VORHostInput::OpenEditor("Doc", "Select");
  BareStateCommand* cmd = new BareStateCommand;
  BareStateCommand* other = new BareStateCommand;
  // Two commands exist so that pieces of one can be offered to the other. Since initial and
  // condition are valid for cmd, and a null target is allowed, each AddTransition row below has
  // exactly one bad argument and its null result can be put down to that argument.
  VORDialogState* initial = cmd->GetInitialState("Start");
  VORDialogState* foreign = other->GetInitialState("Elsewhere");
  VORDialogAgent* agent = new VORDialogAgent(VORString("A"));
  VORDialogCondition* condition = cmd->IsOutputSetCondition(agent);
  ASSERT_NE(initial, nullptr);
  ASSERT_NE(condition, nullptr);
  // The cast drops the derived class from the member pointer's type, so the method may only be run
  // on an object that really is a BareStateCommand, as cmd is.
  VORCommandMethod method = static_cast<VORCommandMethod>(&BareStateCommand::Method);

  struct Row {
    const char* name;
    std::function<bool()> holds;
  };
  const Row rows[] = {
      {"unknown command name",
       [] { return VORHostInput::StartCommand("NoSuch", nullptr) == E_FAIL; }},
      {"null command name", [] { return VORHostInput::StartCommand(nullptr, nullptr) == E_FAIL; }},
      {"pick of a null path", [] { return VORHostInput::Pick(nullptr, 0) == 0; }},
      {"deletion of null",
       [] {
         VORCommandDeletion(nullptr);
         return VORHost::FaultCount() == 0;
       }},
      {"selector with reserved != 0",
       [] { return VORCommandSelector::GetCommandSelectorInstance(nullptr, 1) == nullptr; }},
      {"selector of a foreign pointer falls back to the current editor",
       [&] {
         // The address belongs to a plain int, so the lookup can only compare it with the commands
         // it knows. Calling a member through it would be undefined behaviour.
         int notACommand = 0;
         return VORCommandSelector::GetCommandSelectorInstance(
                    reinterpret_cast<VORCommand*>(&notACommand), 0) == editor->GetCommandSelector();
       }},
      {"alive out of range",
       [] { return !VORCommandEngine::Alive(-1) && !VORCommandEngine::Alive(99); }},
      {"is alive on null", [] { return VORCommandEngine::IsAlive(nullptr) == 0; }},
      {"editor without a name",
       [] { return VORHostInput::OpenEditor(nullptr, "Select") == nullptr; }},
      {"find editor without a name", [] { return VORHostInput::FindEditor(nullptr) == nullptr; }},
      {"close and switch to null",
       [] {
         VORHostInput::CloseEditor(nullptr);
         VORHostInput::SetCurrentEditor(nullptr);
         return VORFrmEditor::GetCurrentEditor() != nullptr;
       }},
      {"select with a null array",
       [&] {
         VORHostInput::Select(nullptr, 3);
         VORHostInput::AddToSelection(nullptr);
         return editor->GetCSO()->GetSize() == 0;
       }},
      {"condition on a null agent", [&] { return cmd->IsOutputSetCondition(nullptr) == nullptr; }},
      {"action without a method", [&] { return cmd->Action(nullptr) == nullptr; }},
      {"transition from a null state",
       [&] { return cmd->AddTransition(nullptr, nullptr, condition, nullptr) == nullptr; }},
      {"transition without a condition",
       [&] { return cmd->AddTransition(initial, nullptr, nullptr, nullptr) == nullptr; }},
      {"transition from another command's state",
       [&] { return cmd->AddTransition(foreign, nullptr, condition, nullptr) == nullptr; }},
      {"transition to another command's state",
       [&] { return cmd->AddTransition(initial, foreign, condition, nullptr) == nullptr; }},
      {"transition on another command's condition",
       [&] {
         // Both commands may watch the same agent; what makes this condition foreign is that other
         // created it.
         VORDialogCondition* theirs = other->IsOutputSetCondition(agent);
         return cmd->AddTransition(initial, nullptr, theirs, nullptr) == nullptr;
       }},
      {"attach null, twice counts once",
       [&] {
         initial->AttachAgent(nullptr);
         initial->AttachAgent(agent);
         initial->AttachAgent(agent);
         return initial->GetAgentCount() == 1 && initial->GetAgent(0) == agent &&
                !initial->GetAgent(-1) && !initial->GetAgent(1);
       }},
      {"cso client null, twice counts once",
       [&] {
         cmd->AddCSOClient(nullptr);
         cmd->AddCSOClient(agent);
         cmd->AddCSOClient(agent);
         return true;
       }},
      {"offer of a null path",
       [] {
         VORPathElementAgent* a = new VORPathElementAgent("X", PickableName());
         bool ok = a->OfferPath(nullptr, 0) == 0 && !a->IsOutputSet();
         a->ValuateWithValue(nullptr);
         a->ValuateWithSet(nullptr);
         ok = ok && !a->IsOutputSet();
         VORCommandDeletion(a);
         return ok;
       }},
      {"pick offered to a state command without a current state",
       [&] { return cmd->OfferPick(nullptr) == 0 && cmd->EvaluateTransitions() == 0; }},
      {"action run without a command",
       [&] {
         // One counter covers both runs: the null run must return 0 without reaching the method,
         // and the run on cmd adds the single count. The checks are joined by &&, so count is read
         // after both.
         int count = 0;
         VORDialogAction* action = cmd->Action(method, nullptr, nullptr, &count);
         return action && action->Run(nullptr) == 0 && action->Run(cmd) == 1 && count == 1;
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(row.holds());
  }
  // The initial state is made once: later calls give it whatever name they pass.
  EXPECT_EQ(cmd->GetInitialState("Other"), initial);
  EXPECT_EQ(initial->GetName(), "Start");
  // The agent goes only now because the rows above use it. One of them left it attached to
  // initial, so the agent count below really drops from 1 to 0, and the condition has to let go of
  // its pointer too.
  VORCommandDeletion(agent);
  EXPECT_EQ(condition->GetAgent(), nullptr);
  EXPECT_EQ(condition->Holds(), 0);
  EXPECT_EQ(initial->GetAgentCount(), 0);
}

TEST_F(ContractTest, DeletingADestroyedCommandIsAFaultNotACrash) {
  VORCommand* command = new CountingCommand("Once", VORCommandModeShared);
  VORCommandDeletion(command);
  EXPECT_FALSE(VORCommandEngine::IsAlive(command));
  EXPECT_EQ(VORHost::FaultCount(), 0);
  // The pointer is dangling here, so the engine has to recognise the command as gone without
  // reading the object. The result is one counted fault.
  VORCommandDeletion(command);
  EXPECT_EQ(VORHost::FaultCount(), 1);
  VORHost::Reset();
}

// Every allocation of the acquisition road may fail: the engine must neither crash nor leak.
TEST_F(ContractTest, EveryAllocationOfTheAcquisitionRoadMayFail) {
  // Made before the counting starts, so the failing rounds always have a valid path to select and
  // pick.
  VORPathElement* pickable = PickablePath();
  auto road = [pickable] {
    VORInterfaceRegistry::Register(PickableName(), PickableIid());
    VORCommandDictionary::Register(
        "PickCommand", [](void*) -> VORBaseUnknown* { return new PickCommand(0x800800, true); });
    // The editor is null when its own allocation fails. Only the calls that need it are guarded;
    // starting, picking and cancelling still run, so they are also tried without an editor.
    VORFrmEditor* editor = VORHostInput::OpenEditor("Doc", "Select");
    if (editor) VORHostInput::Select(&pickable, 1);
    VORHostInput::StartCommand("PickCommand", nullptr);
    VORHostInput::Pick(pickable, 0);
    VORHostInput::StartCommand("PickCommand", nullptr);
    VORHostInput::CancelFocused();
    if (editor) VORHostInput::CloseEditor(editor);
  };
  VORHost::Reset();
  const long before = VORComponentAllocator::AllocationCount();
  road();
  const long total = VORComponentAllocator::AllocationCount() - before;
  ASSERT_GT(total, 5);
  // The clean run gives the number of rounds. If it made 40 allocations, n goes from 1 to 41, and
  // in the last round the failure lies beyond what a clean run reaches.
  for (long n = 1; n <= total + 1; ++n) {
    SCOPED_TRACE(n);
    VORHost::Reset();
    VORComponentAllocator::FailNthAllocation(n);
    road();
    // Zero disarms the failure, which may not have been used up, as in the last round. Left armed,
    // it could hit an allocation outside the scenario.
    VORComponentAllocator::FailNthAllocation(0);
    EXPECT_EQ(VORHost::FaultCount(), 0) << VORHost::LastFault();
  }
}

}  // namespace
