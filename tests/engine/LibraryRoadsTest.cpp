// The library's three roads driven through the engine: acquisition with the simple command, the
// selection-driven base with the sign-on command it launches, and the sign-on command as an
// editor's default.

#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "VORCSO.h"
#include "VORCommandEngine.h"
#include "VORFrmEditor.h"
#include "VORHostInput.h"
#include "VORImmCmdBase.h"
#include "VORImmSimpleCommand.h"
#include "VORTestKit.h"
#include "VORTestNavObject.h"

namespace {

// RunCommand only counts, so a test can tell that the command ran once for a whole selection
// rather than once per path.
class CountingSimpleCommand : public VORImmSimpleCommand {
 public:
  CountingSimpleCommand()
      : VORImmSimpleCommand(nullptr, "CountingSimple", 0x800800, VORCommandModeExclusive) {}
  HRESULT RunCommand() override {
    ++Runs();
    return S_OK;
  }
  // The count is static because the test never holds the command and it is already over when the
  // count is read. It carries over between tests, so a test sets it to 0 first.
  static int& Runs() {
    static int runs = 0;
    return runs;
  }
};

class SelectionCommand : public VORImmCmdBase {
 public:
  SelectionCommand() : VORImmCmdBase("SelectionCommand") {}
  // Both records start at -1, and a null list also gives -1, so an empty list (0) stays distinct
  // from a hook that was never called.
  static int& Objects() {
    static int n = -1;
    return n;
  }
  static int& Paths() {
    static int n = -1;
    return n;
  }

 protected:
  // The base hands one selection over twice, as objects here and as paths in RunCommandWithPaths;
  // each override records its own size.
  HRESULT RunCommand(VORListPtrVORBaseUnknown* objects) override {
    Objects() = objects ? objects->Size() : -1;
    return S_OK;
  }
  HRESULT RunCommandWithPaths(VORListPtrVORPathElement* paths) override {
    Paths() = paths ? paths->Size() : -1;
    return S_OK;
  }
};

class LibraryRoadsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    VORTestKit::DeclareCoreType("PLMCoreReference", 0);
  }
  // Builds a root/leaf path and uses up the caller's reference to leaf. Path must have added both
  // objects before the two releases, since from then on the path keeps them alive.
  VORPathElement* NavPath(VORTestNavObject* leaf) {
    VORTestNavObject* root = VORTestNavObject::NewPlain("root");
    VORPathElement* path = Path({root, leaf});
    root->Release();
    leaf->Release();
    return path;
  }
  // Gives "(none)" when no command has the focus, so a failed comparison shows readable text
  // instead of reading through null.
  static std::string FocusName(VORFrmEditor* editor) {
    VORCommand* c = VORTestKit::FocusedCommand(editor);
    return c ? c->GetName().ConvertToChar() : "(none)";
  }
};

TEST_F(LibraryRoadsTest, TheSimpleCommandAcquiresFromAPickOrFromTheSelection) {
  VORFrmEditor* editor = VORHostInput::OpenEditor("Doc", "Select");
  ASSERT_EQ(VORHostInput::StartCommand("VORImmSimpleCommand", nullptr), S_OK);
  EXPECT_EQ(FocusName(editor), "VORImmSimpleCommand");
  // Pick gives 0 for the plain leaf, which leaves the command waiting, and 1 for the tree node,
  // which ends it and brings "Select" back.
  EXPECT_EQ(VORHostInput::Pick(NavPath(VORTestNavObject::NewPlain("plain")), 0), 0);
  EXPECT_EQ(VORHostInput::Pick(NavPath(VORTestNavObject::NewTreeNode("node")), 0), 1);
  EXPECT_EQ(FocusName(editor), "Select");
  EXPECT_EQ(VORCommandEngine::AliveCount(), 1);

  // Two acceptable paths in the selection: the agent takes both at once and the command ends as
  // soon as it starts.
  VORPathElement* paths[] = {NavPath(VORTestNavObject::NewDescriptor("part", "PLMCoreReference")),
                             NavPath(VORTestNavObject::NewPlain("plain")),
                             NavPath(VORTestNavObject::NewTreeNode("node"))};
  // The selection has to be in place before the command is created, because the command reads it
  // as it starts.
  VORHostInput::Select(paths, 3);
  CountingSimpleCommand::Runs() = 0;
  recorder.RecordOnly({VORHostEvent_PathAccepted, VORHostEvent_PathRefused});
  // Dropping earlier events after setting the filter makes the list below begin with this
  // command's own.
  recorder.Take();
  new CountingSimpleCommand;
  VORCommandEngine::Pump();
  // Two accepted paths still give one run; the events follow the selection's order, with the plain
  // path refused in the middle.
  EXPECT_EQ(CountingSimpleCommand::Runs(), 1);
  EXPECT_EQ(FocusName(editor), "Select");
  EXPECT_TRUE(EventsAre(recorder, {"path-accepted CountingSimple ImmersiveObject",
                                   "path-refused CountingSimple ImmersiveObject",
                                   "path-accepted CountingSimple ImmersiveObject"}));
}

TEST_F(LibraryRoadsTest, TheSelectionBaseLaunchesTheSignOnAndGetsTheNextSelection) {
  VORFrmEditor* editor = VORHostInput::OpenEditor("Doc", "Select");
  recorder.RecordOnly({VORHostEvent_CommandCreated, VORHostEvent_CommandDestroyed});
  recorder.Take();
  new SelectionCommand;
  VORCommandEngine::Pump();
  // The sign-on command took the focus from "Select", ended at once, and "Select" came back.
  EXPECT_TRUE(
      EventsAre(recorder, {"command-created SelectionCommand", "command-created VORImmCmdSSOLogin",
                           "command-destroyed Select", "command-destroyed VORImmCmdSSOLogin",
                           "command-created Select"}));
  EXPECT_EQ(FocusName(editor), "Select");
  // "Select" has the focus here, yet the pick also reaches SelectionCommand: one path arrives as
  // one object and one path.
  EXPECT_EQ(VORHostInput::Pick(NavPath(VORTestNavObject::NewTreeNode("node", 1)), 0), 1);
  EXPECT_EQ(SelectionCommand::Objects(), 1);
  EXPECT_EQ(SelectionCommand::Paths(), 1);
  EXPECT_EQ(VORCommandEngine::AliveCount(), 2);  // it waits to be cancelled
}

TEST_F(LibraryRoadsTest, TheSignOnAsDefaultPutsTheSavedDefaultBack) {
  VORFrmEditor* editor = VORHostInput::OpenEditor("Doc", "Select");
  new SelectionCommand;  // saves "Select" as the module-wide default
  VORCommandEngine::Pump();
  // The order matters: SelectionCommand has to save "Select" before the default is replaced.
  // Cancelling the focused command then lets the new default, the sign-on, start and restore the
  // saved name.
  editor->SetDefaultCommand("VORImmCmdSSOLogin");
  VORHostInput::CancelFocused();
  ASSERT_NE(editor->GetDefaultCommand(), nullptr);
  EXPECT_EQ(*editor->GetDefaultCommand(), "Select");
  EXPECT_EQ(FocusName(editor), "Select");  // in the same pump
}

}  // namespace
