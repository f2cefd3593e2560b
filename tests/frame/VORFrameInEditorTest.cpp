#include "VORCSO.h"
#include "VORCSOChangeNotification.h"
#include "VORCommand.h"
#include "VORFrmEditor.h"
#include "VORHostInput.h"
#include "VORHostTest.h"
#include "VORPathElement.h"
#include "VORTestNavObject.h"
#include "VORTestRef.h"

namespace {

// A command that watches its editor's selection from its construction on, like the library's
// selection-driven commands do, and counts what it hears.
class SelectionWatcher : public VORCommand {
 public:
  SelectionWatcher() : VORCommand("SelectionWatcher", VORCommandModeShared) {
    VORFrmEditor* editor = VORFrmEditor::GetCurrentEditor();
    VORCSO* cso = editor ? editor->GetCSO() : nullptr;
    subscription =
        AddCallback(cso, VORCSOChangeNotification::ClassName(),
                    static_cast<VORSubscriberMethod>(&SelectionWatcher::OnChange), nullptr);
  }
  void OnChange(const char*, void*, VORNotification*, void*, int) { ++heard; }

  static VORBaseUnknown* Create(void*) { return new SelectionWatcher; }
  static int heard;
  int subscription;
};
int SelectionWatcher::heard = 0;

class VORFrameInEditorTest : public VORHostTest {
 protected:
  void SetUp() override {
    VORHostTest::SetUp();
    SelectionWatcher::heard = 0;
    VORTestKit::RegisterCommand("SelectionWatcher", &SelectionWatcher::Create);
    object.Reset(VORTestNavObject::NewDescriptor("part", "PartRef"));
    path.Reset(VORTestKit::MakePath({object.Get()}));
    ASSERT_TRUE(object && path);
  }
  void TearDown() override {
    path.Reset(nullptr);
    object.Reset(nullptr);
    VORHostTest::TearDown();
  }
  VORTestRef<VORTestNavObject> object;
  VORTestRef<VORPathElement> path;
};

VORBaseUnknown* CreateTool(void*) {
  return new VORCommand("Tool");
}

std::string FocusedName(VORFrmEditor* editor) {
  VORCommand* focused = VORTestKit::FocusedCommand(editor);
  return focused ? focused->GetName().ConvertToChar() : "(none)";
}

TEST_F(VORFrameInEditorTest, EditorOpensWithItsDefaultCommandAndCanStartAFocusedOne) {
  VORTestKit::RegisterCommand("Tool", &CreateTool);
  VORFrmEditor* editor = VORTestKit::OpenEditor("Editor1", "Select", "Tool");
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(FocusedName(editor), "Tool");
  EXPECT_EQ(VORHostInput::CancelFocused(), 1);
  EXPECT_EQ(FocusedName(editor), "Select");
  EXPECT_EQ(VORTestKit::StartFocusedCommand("NoSuchCommand"), nullptr);
  VORCommand* tool = VORTestKit::StartFocusedCommand("Tool");
  ASSERT_NE(tool, nullptr);
  EXPECT_STREQ(tool->GetName().ConvertToChar(), "Tool");
  VORHostInput::CancelFocused();

  // The host's "Select" takes a pick into the selection.
  EXPECT_EQ(VORHostInput::Pick(path.Get(), 0), 1);
  EXPECT_EQ(editor->GetCSO()->GetElement(1), path.Get());
}

TEST_F(VORFrameInEditorTest, ACommandSubscribedToTheSelectionHearsChangesUntilItIsDestroyed) {
  VORTestEventRecorder recorder;
  recorder.RecordOnly({VORHostEvent_SubscriptionOpened, VORHostEvent_SubscriptionEnded});
  VORFrmEditor* editor = VORTestKit::OpenEditor("Editor1", "Select");
  ASSERT_NE(editor, nullptr);
  ASSERT_THAT(VORHostInput::StartCommand("SelectionWatcher", nullptr), Succeeded());
  ASSERT_EQ(editor->GetCSO()->SubscriptionCount(), 1);

  VORPathElement* paths[] = {path.Get()};
  VORHostInput::Select(paths, 1);
  VORHostInput::Select(paths, 1);  // unchanged: nothing to hear
  VORHostInput::ClearSelection();
  EXPECT_EQ(SelectionWatcher::heard, 2);

  // Closing the editor destroys the command, and with it its subscription.
  VORHostInput::CloseEditor(editor);
  EXPECT_TRUE(
      EventsAre(recorder, {"subscription-opened SelectionWatcher VORCSOChangeNotification",
                           "subscription-ended SelectionWatcher VORCSOChangeNotification"}));
}

TEST_F(VORFrameInEditorTest, ASubscriptionWithoutEditorGivesZero) {
  // No editor is open, so the command finds no selection to subscribe to.
  SelectionWatcher* watcher = new SelectionWatcher;
  ASSERT_NE(watcher, nullptr);
  EXPECT_EQ(watcher->subscription, 0);
  EXPECT_EQ(watcher->OpenSubscriptionCount(), 0);
}

// An editor built but never opened is no editor yet: it hands out no selection and no command
// selector, and it is not the current editor.
TEST_F(VORFrameInEditorTest, AnEditorNeverOpenedHandsOutNoSelection) {
  VORTestRef<VORFrmEditor> built(new VORFrmEditor("Built"));
  ASSERT_TRUE(built);
  EXPECT_EQ(built->GetCSO(), nullptr);
  EXPECT_EQ(built->GetCommandSelector(), nullptr);
  EXPECT_EQ(VORFrmEditor::GetCurrentEditor(), nullptr);
}

}  // namespace
