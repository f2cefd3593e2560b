/*
 * Loads a test module, starts its commands and unloads it, checking that none of them stays alive
 * in the engine. One test starts the commands by name over the host's "Select"; the other makes a
 * module command the editor's default. Both read the outcome from the focused command's name and
 * the engine's count of live commands, and the first also counts recorded events.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "EngineTestSupport.h"
#include "VORCommand.h"
#include "VORCommandEngine.h"
#include "VORCommandSelector.h"
#include "VORFrmEditor.h"
#include "VORHostInput.h"
#include "VORModuleLoader.h"

namespace {

class ModuleCleanupTest : public EngineTest {
 protected:
  // Counts exact matches, so a command cancelled or destroyed twice fails just as one that was
  // missed.
  int Count(const std::string& line) {
    return static_cast<int>(std::count(recorder.Lines().begin(), recorder.Lines().end(), line));
  }
  static std::string FocusName(VORFrmEditor* editor) {
    VORCommand* c = editor->GetCommandSelector()->GetActivatedCommand();
    return c ? c->GetName().ConvertToChar() : "(none)";
  }
};

TEST_F(ModuleCleanupTest, CommandsOfAModuleEndBeforeItIsUnloaded) {
  VORFrmEditor* editor = VORHostInput::OpenEditor("Doc", "Select");
  int handle = 0;
  ASSERT_EQ(VORModuleLoader::Load(VOR_ENGINE_TEST_MODULE, &handle), S_OK)
      << VORModuleLoader::LastError();
  ASSERT_EQ(VORHostInput::StartCommand("ModuleSharedCommand", nullptr), S_OK);
  ASSERT_EQ(VORHostInput::StartCommand("ModuleStateCommand", nullptr), S_OK);
  EXPECT_EQ(FocusName(editor), "ModuleStateCommand");
  // The two are the module's commands; "Select" is not alive while the exclusive one has the
  // focus.
  EXPECT_EQ(VORCommandEngine::AliveCount(), 2);

  recorder.RecordOnly({VORHostEvent_CommandCancelled, VORHostEvent_CommandDestroyed});
  recorder.Take();
  ASSERT_EQ(VORModuleLoader::Unload(handle), S_OK);
  EXPECT_EQ(Count("command-cancelled ModuleStateCommand"), 1);
  EXPECT_EQ(Count("command-destroyed ModuleStateCommand"), 1);
  EXPECT_EQ(Count("command-cancelled ModuleSharedCommand"), 1);
  EXPECT_EQ(Count("command-destroyed ModuleSharedCommand"), 1);
  EXPECT_EQ(FocusName(editor), "Select");  // the host's own command comes back
  EXPECT_EQ(VORCommandEngine::AliveCount(), 1);
}

TEST_F(ModuleCleanupTest, ADefaultCommandOfTheModuleDoesNotOutliveIt) {
  int handle = 0;
  ASSERT_EQ(VORModuleLoader::Load(VOR_ENGINE_TEST_MODULE, &handle), S_OK)
      << VORModuleLoader::LastError();
  // The module is loaded before the editor opens, because the default command is created from the
  // module's entry.
  VORFrmEditor* editor = VORHostInput::OpenEditor("Doc", "ModuleStateCommand");
  EXPECT_EQ(FocusName(editor), "ModuleStateCommand");
  ASSERT_EQ(VORModuleLoader::Unload(handle), S_OK);
  // The module's default was the only command, so nothing is left alive.
  EXPECT_EQ(VORCommandEngine::AliveCount(), 0);
  // Its entry is gone: the next input cannot bring it back, and nothing calls unloaded code.
  VORHostInput::ClearSelection();
  EXPECT_EQ(FocusName(editor), "(none)");
  EXPECT_EQ(VORHostInput::StartCommand("ModuleStateCommand", nullptr), E_FAIL);
}

}  // namespace
