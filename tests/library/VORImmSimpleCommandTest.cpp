// The simple immersive command: its factory, its graph, its action, and its life in the engine.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "VORCommandDictionary.h"
#include "VORCommandEngine.h"
#include "VORCommandSelector.h"
#include "VORDialogState.h"
#include "VOREventStream.h"
#include "VORImmSimpleCommand.h"
#include "VORLibraryTestCommands.h"
#include "VORLibraryTestSupport.h"
#include "VORNothrowAllocationFailure.h"
#include "VORSO.h"
#include "VORTestEventRecorder.h"

namespace {

// The recorder's own line format.
std::string Line(VORHostEventKind kind, const std::string& subject,
                 const std::string& detail = "") {
  return VORTestEventRecorder::Line(kind, subject, detail);
}

// The characters live in a static string, because a pointer into a local copy would dangle on
// return. Each call overwrites that string, so a result holds only until the next call: compare it
// at once, don't store it. With no selector or no active command the answer is the empty string,
// not null, which keeps string comparisons valid.
const char* FocusName() {
  VORCommandSelector* selector = VORCommandSelector::GetCommandSelectorInstance(nullptr, 0);
  VORCommand* focused = selector ? selector->GetActivatedCommand() : nullptr;
  static std::string name;
  name = focused ? focused->GetName().ConvertToChar() : "";
  return name.c_str();
}

// Fixture for the tests that play the engine's part themselves: they build the graph, give the
// agent a value, then call ActionCommand. Its two object helpers make the two kinds the agent
// accepts, one with a descriptor and one that is a tree node.
class SimpleCommandTest : public VORLibraryTest {
 protected:
  using Command = VOROwnedCommand<RecordingSimpleCommand>;

  // A command that no engine pump will start: the test drives it directly.
  Command Direct(SimpleCommandRecord* record) {
    // The command keeps the bare record pointer, so a test declares its record before the command;
    // locals are destroyed in reverse order and the record then goes last.
    Command command(new RecordingSimpleCommand(record));
    // ASSERT macros need a function that returns void, so this check can't leave the helper. Hence
    // the test for null before the graph is built, and the callers' own ASSERT.
    EXPECT_NE(command, nullptr);
    if (command) command->EnsureGraphBuilt();
    return command;
  }

  VORTestNavObject* DescriptorObject(const char* name) {
    return Object(VORTestNavObject::Options(name).Descriptor(kPortType));
  }
  VORTestNavObject* TreeNodeObject(const char* name) {
    return Object(VORTestNavObject::Options(name).TreeNode());
  }

  // Takes a snapshot of the reference counts without adding any reference. Take it after paths and
  // selections are made, so that the references they hold belong to the baseline.
  std::map<VORBaseUnknown*, ULONG> Counts(std::initializer_list<VORBaseUnknown*> objects) {
    std::map<VORBaseUnknown*, ULONG> counts;
    for (VORBaseUnknown* object : objects) counts[object] = object->GetRefCount();
    return counts;
  }
  // Reads the counts through the bare pointers of the snapshot, so something else must still keep
  // the objects alive. A higher count means a reference was left behind, a lower one that too many
  // were released.
  void ExpectCounts(const std::map<VORBaseUnknown*, ULONG>& counts) {
    for (const auto& [object, count] : counts) EXPECT_EQ(object->GetRefCount(), count);
  }
};

TEST_F(SimpleCommandTest, FactoryBuildsTheNamedCommandWithOrWithoutArgument) {
  int argument = 0;
  // Both elements are cast to void* because a braced list in a range-for needs one common element
  // type; a bare nullptr beside a void* would not compile.
  for (void* given : {static_cast<void*>(nullptr), static_cast<void*>(&argument)}) {
    SCOPED_TRACE(given ? "non-null argument" : "null argument");
    VOROwnedCommand<VORImmSimpleCommand> command(
        static_cast<VORImmSimpleCommand*>(fctCreateVORImmSimpleCommand(given)));
    ASSERT_NE(command, nullptr);
    EXPECT_STREQ(command->GetName().ConvertToChar(), "VORImmSimpleCommand");
    EXPECT_EQ(command->GetMode(), VORCommandModeExclusive);
    EXPECT_EQ(command->GetBehavior(), 0u);  // the state command's own word
    // The command must hold the very pointer it was given, not a copy of what it points to.
    EXPECT_EQ(SimpleCommandFields::ArgumentOf(command.get()), given);
    EXPECT_EQ(SimpleCommandFields::AgentBehaviorOf(command.get()), 0x800800u);
    // The factory builds neither graph nor list: the agent appears with EnsureGraphBuilt and the
    // list with the first ActionCommand.
    EXPECT_EQ(SimpleCommandFields::AgentOf(command.get()), nullptr);
    EXPECT_EQ(command->GetAcquiredObjects(), nullptr);
    EXPECT_STREQ(command->IsA(), "VORStateCommand");  // no meta-class of its own
  }
}

TEST_F(SimpleCommandTest, FactoryGivesNullWhenTheCommandCannotBeAllocated) {
  // Counted before the failure is armed, so an equal count afterwards shows that the failed
  // creation left no component behind.
  const long live = VORComponentAllocator::LiveComponents();
  VORComponentAllocator::FailNthAllocation(1);
  EXPECT_EQ(fctCreateVORImmSimpleCommand(nullptr), nullptr);
  EXPECT_EQ(VORComponentAllocator::LiveComponents(), live);
}

TEST_F(SimpleCommandTest, GraphHasOneStateWithTheAgentFedFromTheSelection) {
  SimpleCommandRecord record;
  // 0x1234 differs from the default 0x800800, so finding it on the agent proves that the
  // constructor's word was passed along. The command's own behavior stays 0, which shows that the
  // two words are separate.
  VOROwnedCommand<RecordingSimpleCommand> command(
      new RecordingSimpleCommand(&record, "OtherName", 0x1234));
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->GetBehavior(), 0u);
  command->EnsureGraphBuilt();
  VORImmObjectDescAgent* agent = command->Agent();
  ASSERT_NE(agent, nullptr);
  EXPECT_STREQ(agent->GetIdentifier().ConvertToChar(), "ImmersiveObject");
  EXPECT_EQ(agent->GetBehavior(), 0x1234u);
  EXPECT_EQ(command->GetRepeatMode(), VORDialogAgent::ModeOff);
  // Asking by name after the graph is built must give the state that the graph filled, so the
  // agent found in it is the one the command points to.
  VORDialogState* state = command->GetInitialState(VORString("InitialState"));
  ASSERT_NE(state, nullptr);
  EXPECT_STREQ(state->GetName().ConvertToChar(), "InitialState");
  ASSERT_EQ(state->GetAgentCount(), 1);
  EXPECT_EQ(state->GetAgent(0), agent);
  // "Action" names no core type: the agent refuses nothing for it.
  VORPathElement* port = Path({DescriptorObject("port")});
  EXPECT_EQ(agent->CheckPath(port, 0), port);
}

TEST_F(SimpleCommandTest, WithoutInitialStateNothingIsBuiltAndTheCommandEnds) {
  SimpleCommandRecord record;
  // Must be set before Direct, which builds the graph and so asks for the initial state through
  // the record.
  record.noInitialState = true;
  const long live = VORComponentAllocator::LiveComponents();
  Command command = Direct(&record);
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->Agent(), nullptr);
  EXPECT_EQ(VORComponentAllocator::LiveComponents(), live + 1);  // the command alone
  EXPECT_EQ(command->IsDestructionRequested(), 1) << "nothing else could ever end it";
  // The action can still be called after destruction was requested. It must cope with a null agent
  // and give 1, as it does after a normal run.
  EXPECT_EQ(command->ActionCommand(nullptr), 1);
  EXPECT_EQ(record.runCount, 0);
}

TEST_F(SimpleCommandTest, ActionWithoutGraphMakesAnEmptyListAndRunsNothing) {
  SimpleCommandRecord record;
  // Built without Direct, so there is no agent. The list is created all the same, and a caller can
  // tell "acted, nothing acquired" (size 0) from "never acted" (null).
  Command command(new RecordingSimpleCommand(&record));
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->ActionCommand(nullptr), 1);
  EXPECT_EQ(record.runCount, 0);
  ASSERT_NE(command->GetAcquiredObjects(), nullptr);
  EXPECT_EQ(command->GetAcquiredObjects()->Size(), 0);
}

TEST_F(SimpleCommandTest, AgentFailureRunsNothingAndLeavesTheListEmpty) {
  SimpleCommandRecord record;
  Command command = Direct(&record);
  ASSERT_NE(command->Agent(), nullptr);
  // The object has neither a descriptor nor a tree node, so the agent has a value from which
  // nothing can be acquired. RunCommand must then be skipped.
  command->Agent()->ValuateWithValue(Object(VORTestNavObject::Options("plain")));
  EXPECT_EQ(command->ActionCommand(nullptr), 1);
  EXPECT_EQ(record.runCount, 0);
  ASSERT_NE(command->GetAcquiredObjects(), nullptr);
  EXPECT_EQ(command->GetAcquiredObjects()->Size(), 0);
}

TEST_F(SimpleCommandTest, EmptySetStillRunsTheCommand) {
  SimpleCommandRecord record;
  Command command = Direct(&record);
  VORSO* set = Hold(new VORSO());
  // A set with no elements counts as a successful acquisition of nothing, unlike the plain object
  // above: RunCommand runs once and sees no objects.
  command->Agent()->ValuateWithSet(set);
  EXPECT_EQ(command->ActionCommand(nullptr), 1);
  EXPECT_EQ(record.runCount, 1);
  EXPECT_TRUE(record.acquired.empty());
}

TEST_F(SimpleCommandTest, ObjectOfNeitherKindStopsTheActionAtAnyPosition) {
  // The last position matters most: two good objects have gone before it, and RunCommand must
  // still not run. The check therefore has to cover the whole list before the command starts.
  for (int position = 0; position < 3; ++position) {
    SCOPED_TRACE(position == 0 ? "first" : position == 1 ? "middle" : "last");
    SimpleCommandRecord record;
    Command command = Direct(&record);
    // A tree node for the agent's test, no longer one for the command's.
    VORFadingTreeNode* fading = Hold(VORFadingTreeNode::Create(1));
    std::vector<VORBaseUnknown*> leaves{TreeNodeObject("a"), TreeNodeObject("b")};
    // For position 1 the order becomes a, fading, b. The fading node answers one query for the
    // tree-node interface, which the agent's acquisition uses up, so the command's own query is
    // refused.
    leaves.insert(leaves.begin() + position, fading);
    VORSO* set = Hold(new VORSO());
    // Each leaf gets a path of its own, so the set has three elements in the order of the vector,
    // and the list can be compared index by index.
    for (VORBaseUnknown* leaf : leaves) set->AddElement(Path({leaf}));
    command->Agent()->ValuateWithSet(set);

    EXPECT_EQ(command->ActionCommand(nullptr), 1);
    EXPECT_EQ(record.runCount, 0);
    // The list keeps what the agent appended, the objects after the failing one included.
    const VORListValVORBaseUnknown_var* acquired = command->GetAcquiredObjects();
    ASSERT_NE(acquired, nullptr);
    ASSERT_EQ(acquired->Size(), 3);
    // The list counts from 1 and the vector from 0, so leaves[0] is compared with entry 1 and
    // leaves[2] with entry 3.
    for (int i = 0; i < 3; ++i) EXPECT_EQ((*acquired)[i + 1].Get(), leaves[i]);
  }
}

TEST_F(SimpleCommandTest, SecondActionReusesTheListAndReleasesTheFirstObjects) {
  SimpleCommandRecord record;
  Command command = Direct(&record);
  VORTestNavObject* first = DescriptorObject("first");
  VORTestNavObject* second = TreeNodeObject("second");
  const auto counts = Counts({first, second});

  command->Agent()->ValuateWithValue(first);
  EXPECT_EQ(command->ActionCommand(nullptr), 1);
  const VORListValVORBaseUnknown_var* list = command->GetAcquiredObjects();
  EXPECT_EQ(record.acquired, std::vector<VORBaseUnknown*>{first});

  // Clears the agent's first value, so that the second action acquires from the new one alone.
  command->Agent()->InitializeAcquisition();
  command->Agent()->ValuateWithValue(second);
  EXPECT_EQ(command->ActionCommand(nullptr), 1);
  // The same list object is emptied and filled again. Had the action only appended, the record
  // would show first and second instead of second alone.
  EXPECT_EQ(command->GetAcquiredObjects(), list);
  EXPECT_EQ(record.acquired, std::vector<VORBaseUnknown*>{second});
  EXPECT_EQ(record.runCount, 2);

  command->Agent()->InitializeAcquisition();
  command.reset();  // destroys the agent and empties the list
  ExpectCounts(counts);
}

TEST_F(SimpleCommandTest, FailingRunCommandStillGivesOne) {
  SimpleCommandRecord record;
  // The failure code stays inside the action: ActionCommand gives 1 whatever RunCommand answers.
  record.runResult = E_FAIL;
  Command command = Direct(&record);
  command->Agent()->ValuateWithValue(TreeNodeObject("node"));
  EXPECT_EQ(command->ActionCommand(nullptr), 1);
  EXPECT_EQ(record.runCount, 1);
}

TEST_F(SimpleCommandTest, ClassOwnRunCommandDoesNothing) {
  VOROwnedCommand<VORImmSimpleCommand> command(
      static_cast<VORImmSimpleCommand*>(fctCreateVORImmSimpleCommand(nullptr)));
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->RunCommand(), S_OK);
}

TEST_F(SimpleCommandTest, DestructionBeforeAndAfterAnAction) {
  {
    SCOPED_TRACE("before the graph");
    const long live = VORComponentAllocator::LiveComponents();
    SimpleCommandRecord record;
    // Held by a plain pointer because VORCommandDeletion ends the command here; an owning Command
    // would destroy it a second time at the end of the block.
    RecordingSimpleCommand* command = new RecordingSimpleCommand(&record);
    VORCommandDeletion(command);
    EXPECT_EQ(VORComponentAllocator::LiveComponents(), live);
  }
  {
    SCOPED_TRACE("after an action");
    SimpleCommandRecord record;
    Command command = Direct(&record);
    VORTestNavObject* node = TreeNodeObject("node");
    const auto counts = Counts({node});
    // Kept only to ask the engine whether the agent is still alive. After the reset the pointer
    // may be compared or looked up, but not followed.
    VORImmObjectDescAgent* agent = command->Agent();
    agent->ValuateWithValue(node);
    command->ActionCommand(nullptr);
    // Shows that the action really took references; without this, equal counts at the end could
    // also mean that nothing was ever held.
    EXPECT_GT(node->GetRefCount(), counts.at(node));
    command.reset();
    EXPECT_FALSE(VORCommandEngine::IsAlive(agent));
    ExpectCounts(counts);
  }
}

// A graph that cannot be completed would keep the command waiting for ever: it ends at once.
TEST_F(SimpleCommandTest, AgentThatCannotBeAllocatedEndsTheCommandAtOnce) {
  SimpleCommandRecord record;
  Command command(new RecordingSimpleCommand(&record));
  ASSERT_NE(command, nullptr);
  // Asking for the state now gets its allocation out of the way, so the first one to fail below is
  // the agent's.
  VORDialogState* state = command->GetInitialState(VORString("InitialState"));
  ASSERT_NE(state, nullptr);
  VORComponentAllocator::FailNthAllocation(1);  // the agent
  command->EnsureGraphBuilt();
  VORComponentAllocator::FailNthAllocation(0);
  EXPECT_EQ(command->Agent(), nullptr);
  EXPECT_EQ(state->GetAgentCount(), 0);
  EXPECT_EQ(command->IsDestructionRequested(), 1);
  EXPECT_EQ(command->ActionCommand(nullptr), 1);
  EXPECT_EQ(record.runCount, 0);
}

TEST_F(SimpleCommandTest, ActionWithoutMemoryForItsListRunsNothingAndALaterOneRuns) {
  SimpleCommandRecord record;
  Command command = Direct(&record);
  VORTestNavObject* node = TreeNodeObject("node");
  command->Agent()->ValuateWithValue(node);
  // The list comes from the nothrow allocator, which has its own failure counter; arming the host
  // allocator would not touch it.
  FailNthNothrowAllocation(1);  // the list of acquired objects
  EXPECT_EQ(command->ActionCommand(nullptr), 1);
  FailNthNothrowAllocation(0);
  EXPECT_EQ(record.runCount, 0);
  EXPECT_EQ(command->GetAcquiredObjects(), nullptr);
  // The failed action left the agent's value in place, so this one acquires the same node without
  // a new valuation.
  EXPECT_EQ(command->ActionCommand(nullptr), 1);
  EXPECT_EQ(record.runCount, 1);
  EXPECT_EQ(record.acquired, std::vector<VORBaseUnknown*>{node});
}

// Every allocation of the graph and of the action may fail: nothing crashes or leaks, and an
// action either runs the command with what was acquired or runs nothing.
TEST_F(SimpleCommandTest, AllocationFailuresInGraphAndAction) {
  VORTestNavObject* node = TreeNodeObject("node");
  struct Injector {
    const char* name;
    void (*arm)(long);
    long (*injected)();
  };
  const Injector injectors[] = {
      {"host allocator", VORComponentAllocator::FailNthAllocation,
       VORComponentAllocator::InjectedFailures},
      {"library lists", FailNthNothrowAllocation, InjectedNothrowFailures},
  };
  for (const Injector& injector : injectors) {
    // Declared outside the loop because the checks after it read where the sweep stopped. With
    // three allocations on the road, n = 1, 2 and 3 each fail one, n = 4 fails none and breaks.
    long n = 1;
    for (; n < 50; ++n) {
      SCOPED_TRACE(std::string(injector.name) + ", allocation " + std::to_string(n));
      SimpleCommandRecord record;
      Command command(new RecordingSimpleCommand(&record));
      ASSERT_NE(command, nullptr);
      // The injector keeps a running total, so a changed total after the run tells whether the nth
      // allocation was reached at all.
      const long injectedBefore = injector.injected();
      injector.arm(n);
      command->EnsureGraphBuilt();
      if (command->Agent()) command->Agent()->ValuateWithValue(node);
      EXPECT_EQ(command->ActionCommand(nullptr), 1);
      injector.arm(0);
      const bool failed = injector.injected() != injectedBefore;
      // A run is not demanded, since the failure may have prevented it. If RunCommand did run, it
      // must have seen the complete list, not a part of it.
      if (record.runCount) {
        EXPECT_EQ(record.acquired, std::vector<VORBaseUnknown*>{node});
      }
      EXPECT_EQ(command->ActionCommand(nullptr), 1);  // a later action is safe too
      if (!command->Agent()) {
        EXPECT_EQ(record.runCount, 0);
      }
      // The command goes first, so that the count of 1 shows that neither its agent nor its list
      // still holds the node.
      command.reset();
      EXPECT_EQ(node->GetRefCount(), 1u);
      if (!failed) break;  // the road has no allocation left to fail
    }
    EXPECT_GT(n, 1) << "no allocation was failed";
    EXPECT_LT(n, 50) << "the sweep did not reach the end of the road";
  }
}

// --- Through the engine -----------------------------------------------------------------------

class SimpleCommandEngineTest : public SimpleCommandTest {
 protected:
  // Records outlive the test's commands, which the engine may destroy only at teardown.
  SimpleCommandRecord& NewRecord() { return records_.emplace_back(); }
  // A deque, because adding at its end leaves references to earlier records valid. A vector could
  // move them while commands still point to them.
  std::deque<SimpleCommandRecord> records_;

  void SetUp() override {
    SimpleCommandTest::SetUp();
    // "Select" is the command that has the focus whenever no other runs, so the tests recognise a
    // finished command by the focus returning to it.
    editor_ = OpenEditor("Doc", "Select");
    ASSERT_NE(editor_, nullptr);
  }
  VORFrmEditor* editor_ = nullptr;
};

TEST_F(SimpleCommandEngineTest, HostCreatesItByNameAndAPickEndsIt) {
  EXPECT_NE(VORCommandDictionary::IsAvailable("VORImmSimpleCommand"), 0);
  // Created before the command starts, so that the creation event is part of the transcript.
  VORTestEventRecorder recorder;
  ASSERT_EQ(VORHostInput::StartCommand("VORImmSimpleCommand", nullptr), S_OK);
  EXPECT_STREQ(FocusName(), "VORImmSimpleCommand");

  // A path with neither kind is refused and the command waits.
  EXPECT_EQ(VORHostInput::Pick(Path({Object(VORTestNavObject::Options("plain"))}), 0), 0);
  EXPECT_STREQ(FocusName(), "VORImmSimpleCommand");

  EXPECT_EQ(VORHostInput::Pick(Path({DescriptorObject("part")}), 0), 1);
  EXPECT_STREQ(FocusName(), "Select");
  const std::vector<std::string> expected{
      Line(VORHostEvent_CommandCreated, "VORImmSimpleCommand"),
      Line(VORHostEvent_StateEntered, "VORImmSimpleCommand", "InitialState"),
      Line(VORHostEvent_PathRefused, "VORImmSimpleCommand", "ImmersiveObject"),
      Line(VORHostEvent_PathAccepted, "VORImmSimpleCommand", "ImmersiveObject"),
      Line(VORHostEvent_TransitionFired, "VORImmSimpleCommand", "InitialState -> (end)"),
      Line(VORHostEvent_CommandDestroyed, "VORImmSimpleCommand"),
  };
  EXPECT_TRUE(recorder.ContainsInOrder(expected)) << recorder.Explain(expected);
}

TEST_F(SimpleCommandEngineTest, PickedObjectReachesTheDerivedRunCommand) {
  SimpleCommandRecord& record = NewRecord();
  new RecordingSimpleCommand(&record);  // the engine owns it
  // Constructing the command only makes it known to the engine; the pump starts it and gives it
  // the focus.
  VORCommandEngine::Pump();
  EXPECT_STREQ(FocusName(), "RecordingSimpleCommand");
  VORTestNavObject* part = DescriptorObject("part");
  VORPathElement* path = Path({Object(VORTestNavObject::Options("root")), part});
  // Taken once the path exists, so the path's own references are in the baseline and only those of
  // the command must be gone after the pick.
  const auto counts = Counts({part});
  EXPECT_EQ(VORHostInput::Pick(path, 0), 1);
  EXPECT_EQ(record.runCount, 1);
  EXPECT_EQ(record.acquired, std::vector<VORBaseUnknown*>{part});
  EXPECT_STREQ(FocusName(), "Select");
  ExpectCounts(counts);
}

TEST_F(SimpleCommandEngineTest, SelectionTakenOnEntryInTheAgentsOrder) {
  VORTestNavObject* node = TreeNodeObject("node");
  VORTestNavObject* part = DescriptorObject("part");
  VORTestNavObject* plain = Object(VORTestNavObject::Options("plain"));
  // The second path ends in an object of neither kind, so the agent has to look further up it and
  // finds the descriptor of part. It then yields that descriptor, whereas a path ending in part
  // yields part itself.
  VORPathElement* paths[] = {Path({node}), Path({part, plain})};
  VORHostInput::Select(paths, 2);
  const auto counts = Counts({node, part});

  SimpleCommandRecord& record = NewRecord();
  new RecordingSimpleCommand(&record);
  // The selection is already there, so entering the state is enough: the pump alone takes the
  // command through acquisition, action and end, with no pick.
  VORCommandEngine::Pump();

  ASSERT_EQ(record.runCount, 1);
  // The tree-node leaf, then the descriptor's interface that the path carries.
  const std::vector<VORBaseUnknown*> expected{node,
                                              static_cast<VORBaseUnknown*>(part->GetDescriptor())};
  EXPECT_EQ(record.acquired, expected);
  EXPECT_STREQ(FocusName(), "Select");
  ExpectCounts(counts);
}

// The action cannot be allocated: the transition goes in without it, so the pick still ends the
// command, RunCommand does not run, and the transcript says what was missing.
TEST_F(SimpleCommandEngineTest, ActionThatCannotBeAllocatedEndsTheCommandWithoutRunCommand) {
  VORTestEventRecorder recorder;
  SimpleCommandRecord& record = NewRecord();
  RecordingSimpleCommand* command = new RecordingSimpleCommand(&record);
  ASSERT_NE(command, nullptr);
  // Creates the state before the failure is armed; otherwise its allocation would shift the count
  // and the second would no longer be the action's.
  ASSERT_NE(command->GetInitialState(VORString("InitialState")), nullptr);
  VORComponentAllocator::FailNthAllocation(2);  // the agent is the first, the action the second
  VORCommandEngine::Pump();
  VORComponentAllocator::FailNthAllocation(0);
  ASSERT_STREQ(FocusName(), "RecordingSimpleCommand") << "the command waits for its pick";

  EXPECT_EQ(VORHostInput::Pick(Path({DescriptorObject("part")}), 0), 1);
  EXPECT_EQ(record.runCount, 0);
  EXPECT_STREQ(FocusName(), "Select");
  const std::vector<std::string> expected{
      Line(VORHostEvent_Report, "RecordingSimpleCommand", "out of memory: action not allocated"),
      Line(VORHostEvent_StateEntered, "RecordingSimpleCommand", "InitialState"),
      Line(VORHostEvent_TransitionFired, "RecordingSimpleCommand", "InitialState -> (end)"),
      Line(VORHostEvent_CommandDestroyed, "RecordingSimpleCommand"),
  };
  EXPECT_TRUE(recorder.ContainsInOrder(expected)) << recorder.Explain(expected);
}

// A sweep over every host allocation of the whole road: creation by name, graph, acquisition
// and action. Each failure ends the command by itself (no cancel is needed) and leaves nothing
// behind; a failure in the graph ends it before or at the pick without the action's list.
TEST_F(SimpleCommandEngineTest, AllocationFailuresAlongTheRoad) {
  std::map<std::string, int> outcomes;
  long n = 1;
  for (; n < 200; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    // The path and the recorder are made before arming, so that n counts only allocations made
    // from the start of the command onward.
    VORPathElement* path = Path({DescriptorObject("part")});
    VORTestEventRecorder recorder;
    const long injectedBefore = VORComponentAllocator::InjectedFailures();
    VORComponentAllocator::FailNthAllocation(n);
    const HRESULT started = VORHostInput::StartCommand("VORImmSimpleCommand", nullptr);
    // Sent even when the start failed or the command has already ended. Its result is ignored, as
    // it depends on which allocation failed; the focus and the transcript are judged instead.
    VORHostInput::Pick(path, 0);
    VORComponentAllocator::FailNthAllocation(0);
    const bool failed = VORComponentAllocator::InjectedFailures() != injectedBefore;
    EXPECT_STREQ(FocusName(), "Select") << "the command never waits for a cancel";
    EXPECT_EQ(VORHost::FaultCount(), 0) << VORHost::LastFault();
    const std::vector<std::string> lines = recorder.Take();
    auto has = [&](const std::string& line) {
      return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    const bool fired = has(Line(VORHostEvent_TransitionFired, "VORImmSimpleCommand",
                                "InitialState -> (end)"));
    const bool destroyed = has(Line(VORHostEvent_CommandDestroyed, "VORImmSimpleCommand"));
    // A failed start must leave no creation event, while a successful one must end in destruction,
    // whether or not the transition fired.
    if (FAILED(started)) {
      EXPECT_FALSE(has(Line(VORHostEvent_CommandCreated, "VORImmSimpleCommand")));
      ++outcomes["not started"];
    } else {
      EXPECT_TRUE(destroyed);
      ++outcomes[fired ? "transition fired, command ended" : "graph incomplete, command ended"];
    }
    // Stands after the tally, so the final run without a failure is counted in the outcomes too.
    if (!failed) break;
  }
  EXPECT_GT(n, 1) << "no allocation was failed";
  EXPECT_LT(n, 200) << "the sweep did not reach the end of the road";
  // These two show that the sweep hit both the graph and the creation. A missing key reads as 0
  // through the map's operator, so an outcome that never came up fails the check.
  EXPECT_GT(outcomes["graph incomplete, command ended"], 0);
  EXPECT_GT(outcomes["not started"], 0);
}

}  // namespace
