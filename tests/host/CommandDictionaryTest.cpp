/*
 * Exercises the dictionary that maps command names to factory functions: creation by key, refusal
 * of bad input, replacement, listing and what survives a reset. Small factories play the commands,
 * and one stores its argument in a shared variable so that a test can see what Create passed on.
 * Entries registered inside a test go with the fixture's next reset, while the entry made by the
 * static object stays for the whole run.
 */
#include <string>
#include <vector>

#include "HostCoreTest.h"
#include "TestComponents.h"
#include "VORCommandDictionary.h"
#include "VORFillDictionary.h"

namespace {

// Not cleared between tests, so compare it only right after a Create that runs
// fctCreateTestCommand.
void* lastArgument = nullptr;

VORBaseUnknown* fctCreateTestCommand(void* argument) {
  lastArgument = argument;
  return new CountedComponent;
}

// Makes an object that implements the tree node interface, which lets a test tell from the result
// which factory ran.
VORBaseUnknown* fctCreateOtherCommand(void*) {
  return new TreeNodeObject;
}

VORBaseUnknown* fctCreateNothing(void*) {
  return nullptr;
}

// Built before main, like the load-time objects of an executable: it must outlive every reset.
VORFillDictionary processEntry("TestProcessCommand", fctCreateTestCommand);

using CommandDictionaryTest = HostCoreTest;

TEST_F(CommandDictionaryTest, CreatesByKeyPassingTheArgument) {
  VORCommandDictionary::Register("TestCommand", fctCreateTestCommand);
  int argument = 0;
  VORBaseUnknown* made = VORCommandDictionary::Create("TestCommand", &argument);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(lastArgument, &argument);
  made->Release();

  VORCommandDictionary::Register("TestNothing", fctCreateNothing);
  struct Row {
    const char* name;
    const char* key;
    int available;
  };
  const Row rows[] = {
      {"factory gives null", "TestNothing", 1},
      {"unknown key", "NoSuchCommand", 0},
      {"null key", nullptr, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Availability only says that a factory is registered: TestNothing reports 1, yet Create gives
    // null for it.
    EXPECT_EQ(VORCommandDictionary::IsAvailable(row.key), row.available);
    EXPECT_EQ(VORCommandDictionary::Create(row.key, nullptr), nullptr);
  }
  VORCommandDictionary::Register(nullptr, fctCreateTestCommand);
  VORCommandDictionary::Register("TestNullFactory", nullptr);
  EXPECT_EQ(VORCommandDictionary::IsAvailable("TestNullFactory"), 0);
}

TEST_F(CommandDictionaryTest, RegisteringAgainReplaces) {
  VORCommandDictionary::Register("TestCommand", fctCreateTestCommand);
  VORCommandDictionary::Register("TestCommand", fctCreateOtherCommand);
  VORBaseUnknown* made = VORCommandDictionary::Create("TestCommand", nullptr);
  ASSERT_NE(made, nullptr);
  // The handle takes its own reference, so the object outlives the Release below and goes when
  // node leaves scope.
  VORIImmUITreeNode_var node(made);
  EXPECT_FALSE(node.IsNull()) << "the later factory made it";
  made->Release();
}

TEST_F(CommandDictionaryTest, KeysAreListedSorted) {
  VORCommandDictionary::Register("TestZ", fctCreateTestCommand);
  VORCommandDictionary::Register("TestA", fctCreateTestCommand);
  std::vector<std::string> keys;
  for (int i = 0; i < VORCommandDictionary::AvailableCount(); ++i) {
    keys.push_back(VORCommandDictionary::AvailableKey(i));
  }
  // A superset, because the host's own commands are listed too.
  EXPECT_THAT(keys, ::testing::IsSupersetOf({"TestA", "TestZ", "TestProcessCommand"}));
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  // Valid indexes run from 0 to the count minus one; the neighbours on both sides give null.
  EXPECT_EQ(VORCommandDictionary::AvailableKey(-1), nullptr);
  EXPECT_EQ(VORCommandDictionary::AvailableKey(VORCommandDictionary::AvailableCount()), nullptr);
}

TEST_F(CommandDictionaryTest, ResetKeepsProcessEntriesAndDropsRegisteredOnes) {
  VORCommandDictionary::Register("TestCommand", fctCreateTestCommand);
  VORHost::Reset();
  EXPECT_EQ(VORCommandDictionary::IsAvailable("TestCommand"), 0);
  EXPECT_EQ(VORCommandDictionary::IsAvailable("TestProcessCommand"), 1);
  EXPECT_EQ(VORCommandDictionary::IsAvailable("Select"), 1) << "the host's own command is back";
  VORBaseUnknown* made = VORCommandDictionary::Create("TestProcessCommand", nullptr);
  ASSERT_NE(made, nullptr);
  made->Release();
}

}  // namespace
