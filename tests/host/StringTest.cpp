/*
 * Pins down VORString as a value type: null, empty and text are separate states, and assignment,
 * copy and move carry both the text and the null state. Assigned strings share one text, which the
 * allocation count of VORValueAllocator makes visible, while a change to one sharer or its
 * destruction must not show in the others.
 */
#include <utility>

#include "HostCoreTest.h"
#include "VORString.h"
#include "VORValueAllocator.h"

namespace {

using StringTest = HostCoreTest;

TEST_F(StringTest, NullEmptyAndTextAreThreeDistinctStates) {
  VORString fresh;
  VORString fromNull(static_cast<const char*>(nullptr));
  VORString empty("");
  VORString text("Select");
  struct Row {
    const char* name;
    const VORString& value;
    int isNull;
    int length;
    const char* chars;
  };
  const Row rows[] = {
      {"default", fresh, 1, 0, ""},
      {"from null pointer", fromNull, 1, 0, ""},
      {"empty", empty, 0, 0, ""},
      {"text", text, 0, 6, "Select"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // IsNull gives an int, so both sides are reduced to a truth value and no particular nonzero
    // number is required.
    EXPECT_EQ(row.value.IsNull() != 0, row.isNull != 0);
    EXPECT_EQ(row.value.GetLengthInChar(), row.length);
    EXPECT_STREQ(row.value.ConvertToChar(), row.chars);
    VORString copy(row.value);
    EXPECT_EQ(copy.IsNull() != 0, row.isNull != 0) << "copy keeps the null state";
    EXPECT_TRUE(copy == row.value);
  }
  EXPECT_TRUE(fresh == fromNull);
  EXPECT_TRUE(fresh == static_cast<const char*>(nullptr));
  EXPECT_FALSE(fresh == empty);
  EXPECT_FALSE(fresh == "");
  EXPECT_TRUE(empty == "");
  EXPECT_TRUE(text == "Select");
  // One text is a character shorter and the next a character longer than Select, so a comparison
  // that stopped at the end of the shorter text would be caught.
  EXPECT_TRUE(text != "Selec");
  EXPECT_TRUE(text != VORString("Selects"));
}

TEST_F(StringTest, AssignmentCarriesValueAndNullState) {
  VORString s("first");
  VORString null;
  s = null;
  EXPECT_TRUE(s.IsNull());
  s = "second";
  EXPECT_TRUE(s == "second");
  s = s;
  EXPECT_TRUE(s == "second");
  // The source pointer lies inside the buffer being replaced, so the new text must be taken before
  // the old one is given up.
  s = s.ConvertToChar() + 1;  // from its own buffer
  EXPECT_TRUE(s == "econd");
  VORString moved(std::move(s));
  EXPECT_TRUE(moved == "econd");
  s = static_cast<const char*>(nullptr);
  EXPECT_TRUE(s.IsNull());
  VORString target("x");
  target = std::move(moved);
  EXPECT_TRUE(target == "econd");
}

// Assignment shares the other string's text: each string must still behave as its own value,
// whichever of the sharers changes or goes first.
TEST_F(StringTest, AssignedStringsShareTextYetStaySeparateValues) {
  const long before = VORValueAllocator::AllocationCount();
  VORString* first = new VORString("PLMCoreReference");
  VORString second;
  VORString third("x");
  // The two allocations counted below are the texts of first and third. The default-constructed
  // second needs none, and neither assignment adds one.
  second = *first;
  third = second;
  EXPECT_EQ(VORValueAllocator::AllocationCount() - before, 2) << "assignments allocate nothing";
  EXPECT_TRUE(second == *first);
  delete first;  // the sharers keep the text
  EXPECT_STREQ(second.ConvertToChar(), "PLMCoreReference");
  second = "other";
  EXPECT_STREQ(third.ConvertToChar(), "PLMCoreReference");
  EXPECT_EQ(third.GetLengthInChar(), 16);
  // Skipping 3 of the 16 characters leaves the 13 of CoreReference.
  third = third.ConvertToChar() + 3;  // from the text it shares with nobody now
  EXPECT_TRUE(third == "CoreReference");
  VORString null;
  third = null;
  EXPECT_TRUE(third.IsNull());
  EXPECT_FALSE(third == second);
  VORString copy(second);
  EXPECT_TRUE(copy == second);
  copy = "changed";
  EXPECT_TRUE(second == "other") << "a copy is a value of its own";
}

}  // namespace
