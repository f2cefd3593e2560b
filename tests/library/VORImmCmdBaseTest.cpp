// The selection-driven command base, through the engine, with a derived command that records
// what its hooks received.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "VORCSO.h"
#include "VORCommandEngine.h"
#include "VOREventStream.h"
#include "VORImmCmdBase.h"
#include "VORImmCmdSSOLogin.h"
#include "VORLibraryTestSupport.h"
#include "VORNothrowAllocationFailure.h"
#include "VORListPtrVORBaseUnknown.h"
#include "VORListPtrVORPathElement.h"
#include "VORPublisher.h"
#include "VORTestEventRecorder.h"

namespace {

// What a RecordingSelectionCommand's hooks saw; owned by the test, so it outlives the command.
struct SelectionRecord {
  std::vector<std::string> calls;  // the hooks, in the order they ran
  int onSelectionCount = 0;
  int removeCallbackCount = 0;
  // Both flags start false, so a true value also proves that the hook ran.
  bool objectsNull = false;
  bool pathsNull = false;
  std::vector<VORBaseUnknown*> objects;
  // Counts sampled inside the hook, while the hand-over list still holds its references. Tests
  // compare them with the counts after the notification.
  std::vector<ULONG> objectReferences;
  std::vector<VORPathElement*> paths;
  std::vector<ULONG> pathReferences;
  std::vector<VORBaseUnknown*> aboveLeaf;  // NextFatherElement of each path, as handed over
  // The two results are what the overridden hooks return. A test sets them before it changes the
  // selection.
  HRESULT createPanelResult = S_OK;
  HRESULT runCommandResult = S_OK;
  // When false, OnSelection is counted but not forwarded, so the base class neither hands anything
  // over nor withdraws its subscription.
  bool callBaseOnSelection = true;
};

// The command under test. Its overrides write into a borrowed SelectionRecord, which must outlive
// the command because the tests read it after the engine has destroyed the command.
class RecordingSelectionCommand : public VORImmCmdBase {
 public:
  explicit RecordingSelectionCommand(SelectionRecord* record)
      : VORImmCmdBase(VORString("RecordingSelectionCommand")), record_(record) {}

  // Counts the withdrawal and then forwards it, since the base class does the actual
  // unsubscribing. The count tells a subscription withdrawn at the hand-over from one that was
  // still open at destruction.
  void RemoveCallback(VORPublisher* publisher, int callbackId) override {
    ++record_->removeCallbackCount;
    VORImmCmdBase::RemoveCallback(publisher, callbackId);
  }
  using VORImmCmdBase::OnPanelClose;
  // The class's own hooks, which a derived command may call.
  HRESULT BaseCreatePanel() { return VORImmCmdBase::CreatePanel(); }
  // The qualified call bypasses the recording override, so the result is the base class's own and
  // the record stays unchanged.
  HRESULT BaseRunCommand(VORListPtrVORBaseUnknown* objects) {
    return VORImmCmdBase::RunCommand(objects);
  }
  HRESULT BaseRunCommandWithPaths(VORListPtrVORPathElement* paths) {
    return VORImmCmdBase::RunCommandWithPaths(paths);
  }

 protected:
  // The result decides whether the hand-over goes on: after E_FAIL neither run hook is called.
  HRESULT CreatePanel() override {
    record_->calls.push_back("CreatePanel");
    return record_->createPanelResult;
  }
  HRESULT RunCommand(VORListPtrVORBaseUnknown* objects) override {
    record_->calls.push_back("RunCommand");
    record_->objectsNull = objects == nullptr;
    if (objects) {
      // The hand-over lists are indexed from 1 to Size() inclusive, unlike the elements of a path,
      // which start at 0.
      for (int i = 1; i <= objects->Size(); ++i) {
        record_->objects.push_back((*objects)[i]);
        record_->objectReferences.push_back((*objects)[i]->GetRefCount());
      }
    }
    return record_->runCommandResult;
  }
  HRESULT RunCommandWithPaths(VORListPtrVORPathElement* paths) override {
    record_->calls.push_back("RunCommandWithPaths");
    record_->pathsNull = paths == nullptr;
    if (paths) {
      for (int i = 1; i <= paths->Size(); ++i) {
        VORPathElement* path = (*paths)[i];
        record_->paths.push_back(path);
        record_->pathReferences.push_back(path->GetRefCount());
        // The answer depends on where the path is positioned when it is handed over, so it is
        // recorded here and not looked up after the hook.
        record_->aboveLeaf.push_back(path->NextFatherElement());
      }
    }
    return S_OK;
  }
  void OnSelection(const char* event, void* publisher, VORNotification* notification,
                   void* clientData, int callbackId) override {
    // Counted before the branch, so a notification that is not forwarded still shows.
    ++record_->onSelectionCount;
    if (record_->callBaseOnSelection)
      VORImmCmdBase::OnSelection(event, publisher, notification, clientData, callbackId);
  }

 private:
  SelectionRecord* record_;
};

// A missing editor and an editor without a default command both read as (none), which keeps the
// comparisons free of null checks.
std::string DefaultOf(VORFrmEditor* editor) {
  const VORString* name = editor ? editor->GetDefaultCommand() : nullptr;
  return name ? name->ConvertToChar() : "(none)";
}

// ConvertToChar gives an empty text for a null string too, so the null state is spelled out to
// keep the two apart.
std::string Saved() {
  return SavedDefaultCommand.IsNull() ? "(null)" : SavedDefaultCommand.ConvertToChar();
}

// Compares whole lines, so only a creation event with exactly this command name counts. The
// recorder must exist before the command is built to see the event.
long SignOnsCreated(const VORTestEventRecorder& recorder) {
  const std::string line =
      std::string(VOREventStream::KindName(VORHostEvent_CommandCreated)) + " VORImmCmdSSOLogin";
  return std::count(recorder.Lines().begin(), recorder.Lines().end(), line);
}

// Common ground for the tests: each opens an editor, builds a command, changes the selection
// through VORHostInput and then reads the record. Destruction is delayed, so
// VORCommandEngine::Pump has to run before a command that asked for it is gone.
class CmdBaseTest : public VORLibraryTest {
 protected:
  // Records outlive the test's commands, which the engine may destroy only at teardown.
  SelectionRecord& NewRecord() { return records_.emplace_back(); }
  // A deque keeps references to its elements valid when more are appended at the end. Commands
  // hold pointers to these records, and a growing vector would move them.
  std::deque<SelectionRecord> records_;

  // An editor whose default command "Select" holds the focus.
  VORFrmEditor* Editor(const char* name = "Doc") {
    VORFrmEditor* editor = OpenEditor(name, "Select");
    // A function that returns a value cannot use ASSERT_NE, so a null editor is reported and still
    // returned to the caller.
    EXPECT_NE(editor, nullptr);
    return editor;
  }
  // A command that the engine owns and has started; borrowed.
  RecordingSelectionCommand* Start(SelectionRecord* record) {
    // The constructor already subscribes and saves the default command. The pump afterwards only
    // lets the engine start the command.
    RecordingSelectionCommand* command = new RecordingSelectionCommand(record);
    EXPECT_NE(command, nullptr);
    VORCommandEngine::Pump();
    return command;
  }
  // Builds a two-element path, root and leaf. Only a leaf with an implementation object adds to
  // the object list of a hand-over, while the path itself is handed over either way.
  VORPathElement* PathTo(const char* leafName, bool withImpl) {
    VORTestNavObject::Options leaf(leafName);
    if (withImpl) leaf.WithImpl();
    return Path({Object(VORTestNavObject::Options("root")), Object(leaf)});
  }
};

// A sign-on command is built only when the command holding the focus is named Select or
// VORImmCmdSSOLogin. Saving the default does not depend on that: in the FocusOtherName row no
// sign-on is created, yet Select is saved.
TEST_F(CmdBaseTest, FocusDecidesWhetherASignOnCommandIsBuilt) {
  struct Row {
    const char* name;
    const char* editorDefault;  // null: none, and nothing holds the focus
    const char* focusStandIn;   // a command of this name takes the focus first; null: none
    long signOns;
  };
  const Row rows[] = {
      {"FocusSelect", "Select", nullptr, 1},
      {"FocusSignOn", "Select", "VORImmCmdSSOLogin", 1},
      {"FocusOtherName", "Select", "Other", 0},
      {"NoFocus", nullptr, nullptr, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    VORFrmEditor* editor = OpenEditor(row.name, row.editorDefault);
    ASSERT_NE(editor, nullptr);
    if (row.focusStandIn) {
      // The pointer is not kept because the engine owns the command. The pump starts it, which is
      // when it takes the focus from the default command.
      new VORCommand(VORString(row.focusStandIn), VORCommandModeExclusive);
      VORCommandEngine::Pump();
    }
    SavedDefaultCommand = VORString("Before");
    const int subscriptionsBefore = editor->GetCSO()->SubscriptionCount();
    VORTestEventRecorder recorder;
    SelectionRecord& record = NewRecord();
    RecordingSelectionCommand* command = new RecordingSelectionCommand(&record);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->GetMode(), VORCommandModeShared);
    EXPECT_EQ(SignOnsCreated(recorder), row.signOns);
    // Without a default command there is nothing to save, so the NoFocus row keeps the earlier
    // text.
    EXPECT_EQ(Saved(), row.editorDefault ? row.editorDefault : "Before");
    EXPECT_EQ(command->OpenSubscriptionCount(), 1);
    EXPECT_EQ(editor->GetCSO()->SubscriptionCount(), subscriptionsBefore + 1);
    VORCommandEngine::Pump();  // a sign-on command runs and ends; this one stays
    EXPECT_NE(VORCommandEngine::IsAlive(command), 0);
    // Closing the editor destroys the command that is still subscribed to it, so the next row
    // starts without a leftover.
    VORHostInput::CloseEditor(editor);
    EXPECT_EQ(VORCommandEngine::IsAlive(command), 0);
    EXPECT_EQ(record.removeCallbackCount, 0);
  }
}

TEST_F(CmdBaseTest, BuiltWithoutEditorItSubscribesToNothingAndPutsBackNull) {
  SavedDefaultCommand = VORString("Before");
  VORTestEventRecorder recorder;
  SelectionRecord& record = NewRecord();
  RecordingSelectionCommand* command = new RecordingSelectionCommand(&record);
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->OpenSubscriptionCount(), 0);
  EXPECT_EQ(Saved(), "Before");
  EXPECT_EQ(SignOnsCreated(recorder), 0);

  // The editor is opened only now, after the command was built without one. Cancel still acts on
  // it and writes the null name the command remembered, both to the editor and to
  // SavedDefaultCommand.
  VORFrmEditor* editor = Editor();
  EXPECT_EQ(command->Cancel(nullptr, nullptr), VORStatusChangeRCCompleted);
  EXPECT_EQ(DefaultOf(editor), "(none)");
  EXPECT_EQ(Saved(), "(null)");
  VORCommandEngine::Pump();
  EXPECT_EQ(VORCommandEngine::IsAlive(command), 0);
  editor->SetDefaultCommand(VORString("Select"));
}

TEST_F(CmdBaseTest, EditorWithoutDefaultPutsBackNullAtCancelAndDestruction) {
  VORFrmEditor* editor = OpenEditor("Doc", nullptr);
  SavedDefaultCommand = VORString("Before");
  SelectionRecord& record = NewRecord();
  RecordingSelectionCommand* command = Start(&record);
  EXPECT_EQ(Saved(), "Before");
  // Gives Cancel something to overwrite. Without it the editor would have no default before and
  // after, and the write would not show.
  editor->SetDefaultCommand(VORString("Set meanwhile"));
  command->Cancel(nullptr, nullptr);
  EXPECT_EQ(DefaultOf(editor), "(none)");
  EXPECT_EQ(Saved(), "(null)");
  // Changed between Cancel and the destructor, so that the destructor's own write can be told from
  // the one Cancel made.
  SavedDefaultCommand = VORString("Again");
  VORCommandEngine::Pump();  // the destructor writes the null name once more
  EXPECT_EQ(VORCommandEngine::IsAlive(command), 0);
  EXPECT_EQ(Saved(), "(null)");
}

TEST_F(CmdBaseTest, EmptySelectionHandsOverNullWithoutPanel) {
  VORFrmEditor* editor = Editor();
  VORPathElement* path = PathTo("leaf", true);
  // Selected before the command exists, so that clearing is a real change and the first one the
  // command receives.
  VORHostInput::Select(&path, 1);
  SelectionRecord& record = NewRecord();
  RecordingSelectionCommand* command = Start(&record);
  VORHostInput::ClearSelection();
  // An empty selection makes no panel but still runs both run hooks, each with a null list, and it
  // uses up the subscription like any other change.
  EXPECT_EQ(record.calls, (std::vector<std::string>{"RunCommand", "RunCommandWithPaths"}));
  EXPECT_TRUE(record.objectsNull);
  EXPECT_TRUE(record.pathsNull);
  EXPECT_EQ(record.removeCallbackCount, 1);
  EXPECT_EQ(command->OpenSubscriptionCount(), 0);
  EXPECT_EQ(editor->GetCSO()->SubscriptionCount(), 0);
}

TEST_F(CmdBaseTest, ThreePathsHandOverObjectsAndPathsWithAReferenceEach) {
  Editor();
  SelectionRecord& record = NewRecord();
  record.runCommandResult = E_FAIL;  // not looked at: the paths still come
  RecordingSelectionCommand* command = Start(&record);
  // The middle leaf has no implementation object, so three paths give two objects. The object list
  // closes the gap, and its positions do not match those of the path list.
  VORPathElement* paths[] = {PathTo("first", true), PathTo("second", false), PathTo("third", true)};
  VORBaseUnknown* firstImpl = paths[0]->GetLeaf()->GetImpl(0);
  VORBaseUnknown* thirdImpl = paths[2]->GetLeaf()->GetImpl(0);
  VORHostInput::Select(paths, 3);

  EXPECT_EQ(record.calls,
            (std::vector<std::string>{"CreatePanel", "RunCommand", "RunCommandWithPaths"}));
  // The order of the selection is kept in both lists.
  EXPECT_EQ(record.objects, (std::vector<VORBaseUnknown*>{firstImpl, thirdImpl}));
  EXPECT_EQ(record.paths, (std::vector<VORPathElement*>{paths[0], paths[1], paths[2]}));
  // One reference more during the hooks than once the notification has been handled.
  EXPECT_EQ(record.objectReferences,
            (std::vector<ULONG>{firstImpl->GetRefCount() + 1, thirdImpl->GetRefCount() + 1}));
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(record.pathReferences[i], paths[i]->GetRefCount() + 1);
    // Element 0 is the root, which in these two-element paths is the father of the leaf.
    EXPECT_EQ(record.aboveLeaf[i], (*paths[i])[0]);  // positioned at the leaf, then one up
  }
  // The first change that reaches the base class withdraws the subscription, which makes the
  // hand-over a one-time event.
  EXPECT_EQ(record.removeCallbackCount, 1);
  EXPECT_NE(VORCommandEngine::IsAlive(command), 0);  // the hand-over does not end it

  // A second change no longer reaches the command.
  VORHostInput::ClearSelection();
  EXPECT_EQ(record.onSelectionCount, 1);
  EXPECT_EQ(record.calls.size(), 3u);
}

TEST_F(CmdBaseTest, FailingPanelAbandonsTheHandOver) {
  Editor();
  SelectionRecord& record = NewRecord();
  record.createPanelResult = E_FAIL;
  Start(&record);
  VORPathElement* path = PathTo("leaf", true);
  // Taken before the selection, which adds a reference of its own: a count of n must end at n + 1,
  // and anything higher would be a reference left by the abandoned hand-over.
  const ULONG pathReferences = path->GetRefCount();
  VORHostInput::Select(&path, 1);
  EXPECT_EQ(record.calls, std::vector<std::string>{"CreatePanel"});
  EXPECT_EQ(path->GetRefCount(), pathReferences + 1);  // the selection's own reference only
  VORHostInput::ClearSelection();
  EXPECT_EQ(record.calls.size(), 1u);
  // The subscription ends even though the panel failed, so clearing the selection gives no second
  // attempt.
  EXPECT_EQ(record.onSelectionCount, 1);
}

TEST_F(CmdBaseTest, OverrideThatSkipsTheBaseKeepsReceivingEveryChange) {
  VORFrmEditor* editor = Editor();
  SelectionRecord& record = NewRecord();
  record.callBaseOnSelection = false;
  RecordingSelectionCommand* command = Start(&record);
  VORPathElement* path = PathTo("leaf", false);
  // Three changes follow, a select, a clear and an add, and all three arrive because the skipped
  // base method is what would have ended the subscription after the first.
  VORHostInput::Select(&path, 1);
  VORHostInput::ClearSelection();
  VORHostInput::AddToSelection(path);
  EXPECT_EQ(record.onSelectionCount, 3);
  EXPECT_TRUE(record.calls.empty());
  EXPECT_EQ(command->OpenSubscriptionCount(), 1);
  EXPECT_EQ(editor->GetCSO()->SubscriptionCount(), 1);
}

TEST_F(CmdBaseTest, CancelPutsTheDefaultBackAndTheDestructorEndsTheSubscription) {
  VORFrmEditor* editor = Editor();
  SelectionRecord& record = NewRecord();
  RecordingSelectionCommand* command = Start(&record);
  // The editor's default and the shared saved name are both altered, so Cancel can only restore
  // Select from the name the command itself remembered.
  editor->SetDefaultCommand(VORString("Changed"));
  SavedDefaultCommand = VORString("Other");

  EXPECT_EQ(command->Cancel(nullptr, nullptr), VORStatusChangeRCCompleted);
  EXPECT_EQ(DefaultOf(editor), "Select");
  EXPECT_EQ(Saved(), "Select");
  // Cancel only asks for destruction. The object stays valid until the pump, which is why it may
  // still be queried here.
  EXPECT_NE(command->IsDestructionRequested(), 0);
  EXPECT_EQ(command->OpenSubscriptionCount(), 1);  // open until the destructor

  VORCommandEngine::Pump();
  EXPECT_EQ(VORCommandEngine::IsAlive(command), 0);
  EXPECT_EQ(record.removeCallbackCount, 0);  // forgotten, not withdrawn
  EXPECT_EQ(editor->GetCSO()->SubscriptionCount(), 0);
  VORPathElement* path = PathTo("leaf", true);
  VORHostInput::Select(&path, 1);  // reaches no destroyed command
  EXPECT_EQ(record.onSelectionCount, 0);
}

TEST_F(CmdBaseTest, DestroyedBeforeAnySelectionChangeReceivesNothingLater) {
  VORFrmEditor* editor = Editor();
  SelectionRecord& record = NewRecord();
  RecordingSelectionCommand* command = Start(&record);
  ASSERT_EQ(editor->GetCSO()->SubscriptionCount(), 1);
  // Asks for destruction directly, without Cancel, so ending the subscription rests on the
  // destructor alone.
  command->RequestDelayedDestruction();
  VORCommandEngine::Pump();
  EXPECT_EQ(VORCommandEngine::IsAlive(command), 0);
  EXPECT_EQ(record.removeCallbackCount, 0);
  EXPECT_EQ(editor->GetCSO()->SubscriptionCount(), 0);
  // A select and a clear after the destruction would each call into the freed command if its
  // subscription were still open.
  VORPathElement* path = PathTo("leaf", true);
  VORHostInput::Select(&path, 1);
  VORHostInput::ClearSelection();
  EXPECT_EQ(record.onSelectionCount, 0);
  EXPECT_EQ(VORHost::FaultCount(), 0) << VORHost::LastFault();
}

TEST_F(CmdBaseTest, PanelCloseAsksForDestructionAndTheDestructorPutsTheDefaultBack) {
  VORFrmEditor* editor = Editor();
  SelectionRecord& record = NewRecord();
  RecordingSelectionCommand* command = Start(&record);
  editor->SetDefaultCommand(VORString("Changed"));
  command->OnPanelClose(nullptr, nullptr, nullptr);
  EXPECT_NE(command->IsDestructionRequested(), 0);
  // Unlike Cancel, closing the panel leaves the default as it is. It is put back only when the
  // pump destroys the command.
  EXPECT_EQ(DefaultOf(editor), "Changed");
  VORCommandEngine::Pump();
  EXPECT_EQ(VORCommandEngine::IsAlive(command), 0);
  EXPECT_EQ(DefaultOf(editor), "Select");
  EXPECT_EQ(Saved(), "Select");
}

// SavedDefaultCommand is one variable for all commands, while each command also remembers its own
// name. Building the two saves First and then Second, and cancelling the first writes First over
// Second. The sign-on command reads the shared variable, so it puts First into the editor.
TEST_F(CmdBaseTest, TwoCommandsShareTheSavedDefaultAsTheSignOnCommandSees) {
  VORFrmEditor* editor = Editor();
  SelectionRecord& firstRecord = NewRecord();
  SelectionRecord& secondRecord = NewRecord();
  editor->SetDefaultCommand(VORString("First"));
  RecordingSelectionCommand* first = new RecordingSelectionCommand(&firstRecord);
  editor->SetDefaultCommand(VORString("Second"));
  new RecordingSelectionCommand(&secondRecord);
  EXPECT_EQ(Saved(), "Second");  // the last save wins
  first->Cancel(nullptr, nullptr);
  EXPECT_EQ(Saved(), "First");

  // Moves the default away from First, so that finding First after Activate proves the sign-on
  // command wrote it.
  editor->SetDefaultCommand(VORString("VORImmCmdSSOLogin"));
  VOROwnedCommand<VORImmCmdSSOLogin> signOn(new VORImmCmdSSOLogin());
  ASSERT_NE(signOn, nullptr);
  signOn->Activate(nullptr, nullptr);
  EXPECT_EQ(DefaultOf(editor), "First");
  signOn.reset();
  editor->SetDefaultCommand(VORString("Select"));
}

TEST_F(CmdBaseTest, PlainBaseReleasesEverythingAfterItsFailingHooks) {
  VORFrmEditor* editor = Editor();
  VORImmCmdBase* command = new VORImmCmdBase(VORString("PlainSelectionCommand"));
  ASSERT_NE(command, nullptr);
  VORCommandEngine::Pump();
  VORPathElement* paths[] = {PathTo("first", true), PathTo("second", false)};
  VORBaseUnknown* impl = paths[0]->GetLeaf()->GetImpl(0);
  // Taken before the selection. The selection holds paths, not implementation objects, so the
  // count must return to exactly this value once the object list is gone.
  const ULONG implReferences = impl->GetRefCount();
  VORHostInput::Select(paths, 2);
  EXPECT_EQ(impl->GetRefCount(), implReferences);
  EXPECT_EQ(editor->GetCSO()->SubscriptionCount(), 0);
  // The base class's run hooks both fail, and that does not end the command: somebody still has to
  // cancel it or ask for its destruction.
  EXPECT_NE(VORCommandEngine::IsAlive(command), 0);
}

TEST_F(CmdBaseTest, ClassOwnHooksGivePanelSuccessAndRunFailure) {
  Editor();
  SelectionRecord& record = NewRecord();
  RecordingSelectionCommand* command = Start(&record);
  VORListPtrVORBaseUnknown objects(0);
  VORListPtrVORPathElement paths(0);
  EXPECT_EQ(command->BaseCreatePanel(), S_OK);
  // An empty list and a null list give the same failure, so the result does not depend on what was
  // handed over.
  EXPECT_EQ(command->BaseRunCommand(&objects), E_FAIL);
  EXPECT_EQ(command->BaseRunCommand(nullptr), E_FAIL);
  EXPECT_EQ(command->BaseRunCommandWithPaths(&paths), E_FAIL);
  EXPECT_EQ(command->BaseRunCommandWithPaths(nullptr), E_FAIL);
}

// Either hand-over list may be impossible to allocate: the panel was made, but neither hook runs
// (never a part of the selection), no reference stays taken and the subscription is gone.
TEST_F(CmdBaseTest, HandOverListsThatCannotBeAllocatedHandNothingOver) {
  VORFrmEditor* editor = Editor();
  // The object list is allocated first and the path list second. With n = 2 the object list
  // already exists when the failure comes, so the references it took must be given back.
  for (long n : {1L, 2L}) {
    SCOPED_TRACE(n == 1 ? "object list" : "path list");
    SelectionRecord& record = NewRecord();
    RecordingSelectionCommand* command = Start(&record);
    VORPathElement* paths[] = {PathTo("first", true), PathTo("second", true)};
    VORBaseUnknown* impl = paths[0]->GetLeaf()->GetImpl(0);
    const ULONG implReferences = impl->GetRefCount();
    const ULONG pathReferences = paths[0]->GetRefCount();
    const long injectedBefore = InjectedNothrowFailures();
    FailNthNothrowAllocation(n);
    VORHostInput::Select(paths, 2);
    // Zero switches the injection off again before the checks and the later clean-up allocate
    // anything.
    FailNthNothrowAllocation(0);
    // Proves that the failure really struck once during the selection. Otherwise the checks below
    // could pass or fail for another reason.
    EXPECT_EQ(InjectedNothrowFailures(), injectedBefore + 1);
    EXPECT_EQ(record.calls, std::vector<std::string>{"CreatePanel"});
    EXPECT_EQ(impl->GetRefCount(), implReferences);
    EXPECT_EQ(paths[0]->GetRefCount(), pathReferences + 1);  // the selection's reference
    EXPECT_EQ(command->OpenSubscriptionCount(), 0);
    EXPECT_EQ(editor->GetCSO()->SubscriptionCount(), 0);
    EXPECT_NE(VORCommandEngine::IsAlive(command), 0);
    // Removes this round's command, so that the next round's subscription count covers only its
    // own.
    command->RequestDelayedDestruction();
    VORCommandEngine::Pump();
  }
}

// Every host allocation of the constructor may fail, the sign-on command's included: the
// command base is built whole (subscribed, default saved) with or without its sign-on command,
// or not at all, and nothing leaks.
TEST_F(CmdBaseTest, AllocationFailuresWhileBuilding) {
  VORFrmEditor* editor = Editor();
  long n = 1;
  int withoutSignOn = 0;
  int notBuilt = 0;
  // Round n fails the nth component allocation, and the first round in which nothing failed ends
  // the sweep. If building took three allocations, rounds 1 to 3 would each lose one and round 4
  // would break out. The bound of 50 only stops a sweep that never gets there.
  for (; n < 50; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    SelectionRecord& record = NewRecord();
    SavedDefaultCommand = VORString("Before");
    VORTestEventRecorder recorder;
    const long injectedBefore = VORComponentAllocator::InjectedFailures();
    VORComponentAllocator::FailNthAllocation(n);
    // A failed allocation of the command itself yields null instead of an exception, and the
    // constructor is then not run.
    RecordingSelectionCommand* command = new RecordingSelectionCommand(&record);
    VORComponentAllocator::FailNthAllocation(0);
    // The counter tells whether the armed failure was reached at all, since a command can be built
    // whole in spite of one.
    const bool failed = VORComponentAllocator::InjectedFailures() != injectedBefore;
    if (!command) {
      ++notBuilt;
      EXPECT_EQ(SignOnsCreated(recorder), 0);
      EXPECT_EQ(Saved(), "Before") << "nothing of the constructor ran";
      EXPECT_EQ(editor->GetCSO()->SubscriptionCount(), 0);
    } else {
      EXPECT_EQ(command->OpenSubscriptionCount(), 1);
      EXPECT_EQ(Saved(), "Select");
      EXPECT_LE(SignOnsCreated(recorder), 1);
      // Losing the sign-on command is acceptable only in a round with an injected failure. The
      // subscription and the saved default are required either way.
      if (SignOnsCreated(recorder) == 0) {
        EXPECT_TRUE(failed) << "with the focus on Select only a failure skips the sign-on";
        ++withoutSignOn;
      }
    }
    // Lets a sign-on command that was built run and end before the command base is destroyed.
    VORCommandEngine::Pump();
    if (command) {
      command->RequestDelayedDestruction();
      VORCommandEngine::Pump();
    }
    EXPECT_EQ(VORHost::FaultCount(), 0) << VORHost::LastFault();
    EXPECT_EQ(editor->GetCSO()->SubscriptionCount(), 0);
    // Each round must leave the default at Select, because the next one again expects to save that
    // name.
    EXPECT_EQ(DefaultOf(editor), "Select");
    if (!failed) break;
  }
  // These four checks guard the sweep itself: at least one round had a failure, the loop ended by
  // its break, and both outcomes, no command and a command without sign-on, did occur.
  EXPECT_GT(n, 1) << "no allocation was failed";
  EXPECT_LT(n, 50) << "the sweep did not reach the end of the road";
  EXPECT_GT(notBuilt, 0);
  EXPECT_GT(withoutSignOn, 0);
}

}  // namespace
