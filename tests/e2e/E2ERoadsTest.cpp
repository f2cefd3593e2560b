// The three roads of the plug-in, end to end: the built module loaded with the host's module
// loader and driven through the real engine by host input alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "E2EProbeReport.h"
#include "VORCSO.h"
#include "VORCommand.h"
#include "VORCommandDictionary.h"
#include "VORCommandSelector.h"
#include "VOREventStream.h"
#include "VORFrmEditor.h"
#include "VORHost.h"
#include "VORHostInput.h"
#include "VORHostTest.h"
#include "VORModuleLoader.h"
#include "VORPathElement.h"
#include "VORTestEventRecorder.h"
#include "VORTestKit.h"
#include "VORTestNavObject.h"

namespace {

// The recorder's own line format.
std::string Line(VORHostEventKind kind, const std::string& subject,
                 const std::string& detail = "") {
  return VORTestEventRecorder::Line(kind, subject, detail);
}

std::string ProbeLine(const std::string& detail) {
  return Line(VORHostEvent_Report, kProbeReporter, detail);
}

std::string DefaultOf(VORFrmEditor* editor) {
  const VORString* name = editor ? editor->GetDefaultCommand() : nullptr;
  return name ? name->ConvertToChar() : "(none)";
}

std::string FocusName() {
  VORCommandSelector* selector = VORCommandSelector::GetCommandSelectorInstance(nullptr, 0);
  VORCommand* focused = selector ? selector->GetActivatedCommand() : nullptr;
  return focused ? focused->GetName().ConvertToChar() : "";
}

class RoadsTest : public VORHostTest {
 protected:
  void SetUp() override {
    VORHostTest::SetUp();
    VORTestKit::DeclareCoreType("PortType", 5);
    ASSERT_EQ(VORModuleLoader::Load(VOR_PLUGIN_PATH, &plugin_), S_OK)
        << VORModuleLoader::LastError();
  }

  // The probe module depends on the plug-in, which is loaded already: both share one copy.
  void LoadProbe() {
    ASSERT_EQ(VORModuleLoader::Load(VOR_PROBE_PATH, &probe_), S_OK) << VORModuleLoader::LastError();
  }
  void UnloadBoth() {
    if (probe_) {
      EXPECT_EQ(VORModuleLoader::Unload(probe_), S_OK);
    }
    probe_ = 0;
    EXPECT_EQ(VORModuleLoader::Unload(plugin_), S_OK);
    plugin_ = 0;
  }

  int plugin_ = 0;
  int probe_ = 0;
};

TEST_F(RoadsTest, ModuleExportsItsMarkerAndFactoriesAndRegistersItsKeys) {
  void* marker = nullptr;
  ASSERT_EQ(VORModuleLoader::Resolve(plugin_, "MORVANE_OLMA_INTERNAL_VORImmZEPGenCmd", &marker),
            S_OK);
  EXPECT_EQ(reinterpret_cast<int (*)()>(marker)(), 1);
  for (const char* factory : {"fctCreateVORImmSimpleCommand", "fctCreateVORImmCmdSSOLogin"}) {
    SCOPED_TRACE(factory);
    void* address = nullptr;
    EXPECT_EQ(VORModuleLoader::Resolve(plugin_, factory, &address), S_OK);
    EXPECT_NE(address, nullptr);
  }
  // The module's internals are not exported.
  for (const char* internal : {"SavedDefaultCommand", "CoreTypeNameTable"}) {
    SCOPED_TRACE(internal);
    void* address = nullptr;
    EXPECT_EQ(VORModuleLoader::Resolve(plugin_, internal, &address), E_FAIL);
  }
  EXPECT_NE(VORCommandDictionary::IsAvailable("VORImmSimpleCommand"), 0);
  EXPECT_NE(VORCommandDictionary::IsAvailable("VORImmCmdSSOLogin"), 0);

  UnloadBoth();
  EXPECT_EQ(VORCommandDictionary::IsAvailable("VORImmSimpleCommand"), 0);
  EXPECT_EQ(VORCommandDictionary::Create("VORImmCmdSSOLogin", nullptr), nullptr);
}

// Road 1: acquiring immersive objects with the simple command, by name and derived.
TEST_F(RoadsTest, AcquiringImmersiveObjects) {
  OpenEditor("Doc", "Select");
  VORTestEventRecorder recorder;
  ASSERT_EQ(VORHostInput::StartCommand("VORImmSimpleCommand", nullptr), S_OK);
  EXPECT_EQ(FocusName(), "VORImmSimpleCommand");
  EXPECT_EQ(VORHostInput::Pick(Path({Object(VORTestNavObject::Options("plain"))}), 0), 0);
  EXPECT_EQ(VORHostInput::Pick(
                Path({Object(VORTestNavObject::Options("part").Descriptor("PortType"))}), 0),
            1);
  EXPECT_EQ(FocusName(), "Select");
  const std::vector<std::string> ended{
      Line(VORHostEvent_PathRefused, "VORImmSimpleCommand", "ImmersiveObject"),
      Line(VORHostEvent_PathAccepted, "VORImmSimpleCommand", "ImmersiveObject"),
      Line(VORHostEvent_TransitionFired, "VORImmSimpleCommand", "InitialState -> (end)"),
      Line(VORHostEvent_CommandDestroyed, "VORImmSimpleCommand"),
  };
  EXPECT_TRUE(recorder.ContainsInOrder(ended)) << recorder.Explain(ended);

  // A derived command takes the selection on entry and sees both objects in the selection's
  // order: the tree-node leaf, then the descriptor that the second path carries.
  LoadProbe();
  VORTestNavObject* node = Object(VORTestNavObject::Options("node").TreeNode());
  VORTestNavObject* part = Object(VORTestNavObject::Options("part").Descriptor("PortType"));
  VORPathElement* paths[] = {Path({node}), Path({part, Object(VORTestNavObject::Options("leaf"))})};
  VORHostInput::Select(paths, 2);
  const ULONG nodeReferences = node->GetRefCount();
  const ULONG partReferences = part->GetRefCount();
  recorder.Clear();
  ASSERT_EQ(VORHostInput::StartCommand("ProbeSimpleCommand", nullptr), S_OK);
  const std::vector<std::string> expected{
      ProbeLine("RunCommand" + ProbeEntry(node) + ProbeEntry(part->GetDescriptor())),
      Line(VORHostEvent_CommandDestroyed, "ProbeSimpleCommand"),
  };
  EXPECT_TRUE(recorder.ContainsInOrder(expected)) << recorder.Explain(expected);
  EXPECT_EQ(node->GetRefCount(), nodeReferences);
  EXPECT_EQ(part->GetRefCount(), partReferences);
}

// Road 2: a command derived from the selection-driven base receives the next selection.
TEST_F(RoadsTest, WorkingOnTheCurrentSelection) {
  VORFrmEditor* editor = OpenEditor("Doc", "Select");
  LoadProbe();
  VORTestEventRecorder recorder;
  ASSERT_EQ(VORHostInput::StartCommand("ProbeSelectionCommand", nullptr), S_OK);
  // "Select" had the focus: the base launched the sign-on command, which ran and ended.
  const std::vector<std::string> started{
      Line(VORHostEvent_CommandCreated, "ProbeSelectionCommand"),
      Line(VORHostEvent_CommandCreated, "VORImmCmdSSOLogin"),
      Line(VORHostEvent_CommandDestroyed, "VORImmCmdSSOLogin"),
  };
  EXPECT_TRUE(recorder.ContainsInOrder(started)) << recorder.Explain(started);
  EXPECT_EQ(DefaultOf(editor), "Select");

  VORTestNavObject::Options withImpl("first");
  withImpl.WithImpl();
  VORPathElement* paths[] = {Path({Object(withImpl)}),
                             Path({Object(VORTestNavObject::Options("second"))})};
  VORBaseUnknown* impl = paths[0]->GetLeaf()->GetImpl(0);
  recorder.Clear();
  VORHostInput::Select(paths, 2);
  const std::vector<std::string> handedOver{
      ProbeLine("CreatePanel"),
      ProbeLine("RunCommand" + ProbeEntry(impl, impl->GetRefCount() + 1)),
      ProbeLine("RunCommandWithPaths" + ProbeEntry(paths[0], paths[0]->GetRefCount() + 1) +
                ProbeEntry(paths[1], paths[1]->GetRefCount() + 1)),
      Line(VORHostEvent_CommandDestroyed, "ProbeSelectionCommand"),
  };
  EXPECT_TRUE(recorder.ContainsInOrder(handedOver)) << recorder.Explain(handedOver);
  EXPECT_EQ(editor->GetCSO()->SubscriptionCount(), 0);
}

// Road 3: the sign-on command puts back the default command that a command base saved.
TEST_F(RoadsTest, SignOnPutsBackTheSavedDefaultCommand) {
  VORFrmEditor* editor = OpenEditor("Doc", "Select");
  LoadProbe();
  ASSERT_EQ(VORHostInput::StartCommand("ProbeSelectionCommand", nullptr), S_OK);  // saves "Select"
  editor->SetDefaultCommand(VORString("VORImmCmdSSOLogin"));
  VORTestEventRecorder recorder;
  ASSERT_EQ(VORHostInput::StartCommand("VORImmCmdSSOLogin", nullptr), S_OK);
  EXPECT_EQ(DefaultOf(editor), "Select");
  const std::vector<std::string> expected{
      Line(VORHostEvent_CommandActivated, "VORImmCmdSSOLogin"),
      Line(VORHostEvent_DefaultCommandChanged, "Doc", "Select"),
      Line(VORHostEvent_CommandDestroyed, "VORImmCmdSSOLogin"),
  };
  EXPECT_TRUE(recorder.ContainsInOrder(expected)) << recorder.Explain(expected);
}

// A fresh load of the module starts with no saved default command: a sign-on command that is an
// editor's default leaves it in place, where the same road on the earlier load put the saved
// name back.
TEST_F(RoadsTest, FreshLoadHasNoSavedDefaultCommand) {
  VORFrmEditor* first = OpenEditor("First", "Select");
  LoadProbe();
  ASSERT_EQ(VORHostInput::StartCommand("ProbeSelectionCommand", nullptr), S_OK);
  VORFrmEditor* withSignOn = OpenEditor("WithSignOn", "VORImmCmdSSOLogin");
  EXPECT_EQ(DefaultOf(withSignOn), "Select");  // the saved name came back
  VORHostInput::CloseEditor(withSignOn);
  VORHostInput::CloseEditor(first);
  UnloadBoth();

  ASSERT_EQ(VORModuleLoader::Load(VOR_PLUGIN_PATH, &plugin_), S_OK) << VORModuleLoader::LastError();
  VORTestEventRecorder recorder;
  VORFrmEditor* fresh = OpenEditor("Fresh", "VORImmCmdSSOLogin");
  EXPECT_EQ(DefaultOf(fresh), "VORImmCmdSSOLogin");
  const std::vector<std::string> expected{
      Line(VORHostEvent_CommandActivated, "VORImmCmdSSOLogin"),
      Line(VORHostEvent_CommandDestroyed, "VORImmCmdSSOLogin"),
  };
  EXPECT_TRUE(recorder.ContainsInOrder(expected)) << recorder.Explain(expected);
}

// A base module unloaded under a module built on it: a command of the derived module (its bases
// lie in the plug-in) ends once, before the plug-in goes, with its agent; nothing is left to end.
TEST_F(RoadsTest, UnloadingThePluginEndsTheDerivedModulesCommandsOnce) {
  OpenEditor("E", "Select");
  LoadProbe();
  ASSERT_EQ(VORHostInput::StartCommand("ProbeSimpleCommand", nullptr), S_OK);
  ASSERT_EQ(FocusName(), "ProbeSimpleCommand");
  VORTestEventRecorder recorder;
  ASSERT_EQ(VORModuleLoader::Unload(plugin_), S_OK);
  plugin_ = 0;
  const std::vector<std::string> ended{
      Line(VORHostEvent_CommandCancelled, "ProbeSimpleCommand"),
      Line(VORHostEvent_CommandDestroyed, "ProbeSimpleCommand"),
  };
  EXPECT_TRUE(recorder.ContainsInOrder(ended)) << recorder.Explain(ended);
  const std::vector<std::string> lines = recorder.Take();
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       Line(VORHostEvent_CommandDestroyed, "ProbeSimpleCommand")),
            1);
  EXPECT_EQ(FocusName(), "Select");
  EXPECT_EQ(VORHostInput::CancelFocused(), 1);  // "Select": nothing of the probe is left
  EXPECT_EQ(VORHost::FaultCount(), 0) << VORHost::LastFault();
}

// The plug-in unloaded and loaded again while a module built on it stays loaded: the system
// kept it in memory, so its load-time objects do not run again; its names come back all the same.
TEST_F(RoadsTest, ReloadingThePluginUnderADerivedModuleGivesItsNamesBack) {
  OpenEditor("E", "Select");
  LoadProbe();
  VORTestEventRecorder recorder;
  ASSERT_EQ(VORModuleLoader::Unload(plugin_), S_OK);
  EXPECT_TRUE(recorder.ContainsInOrder(
      {Line(VORHostEvent_ModuleUnloaded, VOR_PLUGIN_PATH, "kept in memory")}))
      << recorder.Explain({});
  EXPECT_EQ(VORCommandDictionary::IsAvailable("VORImmSimpleCommand"), 0);
  ASSERT_EQ(VORModuleLoader::Load(VOR_PLUGIN_PATH, &plugin_), S_OK);
  for (const char* key : {"VORImmSimpleCommand", "VORImmCmdSSOLogin"}) {
    SCOPED_TRACE(key);
    EXPECT_NE(VORCommandDictionary::IsAvailable(key), 0);
  }
  ASSERT_EQ(VORHostInput::StartCommand("VORImmSimpleCommand", nullptr), S_OK);
  EXPECT_EQ(VORHostInput::Pick(
                Path({Object(VORTestNavObject::Options("part").Descriptor("PortType"))}), 0),
            1);
  EXPECT_EQ(FocusName(), "Select");
  UnloadBoth();
}

}  // namespace
