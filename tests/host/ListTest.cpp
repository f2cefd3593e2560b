/*
 * Checks the list classes for strings, for reference-holding handles and for bare pointers. They
 * share one convention: positions run from 1 to Size(), and reading outside them gives a null
 * entry instead of failing. They differ in ownership, since a handle list holds one reference for
 * each object entry while a pointer list holds none, and the tests follow this through the
 * reference counts of the components. Two tests guard shortcuts that must not show in the results:
 * the answer a string list keeps for a repeated Locate, and the room a pointer list leaves to the
 * next one.
 */
#include "HostCoreTest.h"
#include "TestComponents.h"
#include "VORListPtrVORBaseUnknown.h"
#include "VORListPtrVORPathElement.h"
#include "VORListValVORBaseUnknown_var.h"
#include "VORListValVORString.h"
#include "VORValueAllocator.h"

namespace {

using ListTest = HostCoreTest;

TEST_F(ListTest, StringListIsOneBasedAndLocateFindsFromAPosition) {
  VORListValVORString list;
  EXPECT_EQ(list.Size(), 0);
  list.Append("PLMCoreReference");
  list.Append("PLMPort");
  list.Append("PLMCoreReference");
  ASSERT_EQ(list.Size(), 3);
  EXPECT_TRUE(list[1] == "PLMCoreReference");
  EXPECT_TRUE(list[3] == "PLMCoreReference");
  struct Row {
    const char* name;
    const char* value;
    int from;
    int expected;
  };
  // Locate gives the first matching position at or after from, or 0 when there is none. Starting
  // at 2 skips the match at 1 and finds the one at 3. A start of 0 is not taken as 1: "PLMPort" is
  // at position 2, yet the answer is 0.
  const Row rows[] = {
      {"first match", "PLMCoreReference", 1, 1},
      {"match after from", "PLMCoreReference", 2, 3},
      {"match at from", "PLMPort", 2, 2},
      {"absent", "PLMConnection", 1, 0},
      {"from zero", "PLMPort", 0, 0},
      {"from past the end", "PLMPort", 4, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(list.Locate(row.value, row.from), row.expected);
  }
  EXPECT_EQ(list.Locate(VORString()), 0) << "the null string is not an empty entry";
  // Both neighbours of the valid range 1 to 3 are tried, together with a negative and a far
  // position.
  for (int outside : {0, -1, 4, 1000}) {
    SCOPED_TRACE(outside);
    EXPECT_TRUE(list[outside].IsNull());
  }
}

TEST_F(ListTest, StringListCopiesAndAppendsLists) {
  VORListValVORString list;
  list.Append("a");
  list.Append("b");
  // The source grows while it is being read, so the append has to stop after the two entries that
  // were there at the start: a, b becomes a, b, a, b.
  list.Append(list);  // onto itself
  ASSERT_EQ(list.Size(), 4);
  EXPECT_TRUE(list[3] == "a");
  EXPECT_TRUE(list[4] == "b");
  VORListValVORString copy(list);
  list.RemoveAll();
  EXPECT_EQ(list.Size(), 0);
  EXPECT_EQ(copy.Size(), 4);
  list = copy;
  EXPECT_EQ(list.Size(), 4);
  // The search starts at 3, so the "b" at 2 is passed over and the one at 4 is found.
  EXPECT_EQ(list.Locate("b", 3), 4);
}

// The same string asked again gets the answer the list kept: every change of the list must make
// it ask afresh.
TEST_F(ListTest, StringListLocatesTheSameNameAgainAfterEveryKindOfChange) {
  // One string object is used for the repeated questions, because a literal would build a new
  // string at each call and might not meet the kept answer.
  const VORString port("PLMPort");
  VORListValVORString list;
  list.Append("PLMCoreReference");
  // Not being found is an answer as well. If the list kept this 0 past the Append, the next lookup
  // would miss the new entry at 2.
  EXPECT_EQ(list.Locate(port, 1), 0);
  list.Append(port);
  EXPECT_EQ(list.Locate(port, 1), 2) << "after Append";
  EXPECT_EQ(list.Locate(port, 2), 2);
  // The start belongs to the question: the answer 2 holds for the starts 1 and 2 but not for 3.
  EXPECT_EQ(list.Locate(port, 3), 0) << "another start";
  VORListValVORString other;
  other.Append(port);
  list = other;
  EXPECT_EQ(list.Locate(port, 1), 1) << "after assignment";
  list.RemoveAll();
  EXPECT_EQ(list.Locate(port, 1), 0) << "after RemoveAll";
  list.Append("PLMCoreReference");
  EXPECT_EQ(list.Locate(port, 1), 0);
  list.Append(other);
  EXPECT_EQ(list.Locate(port, 1), 2) << "after appending a list";
  VORListValVORString copy(list);
  EXPECT_EQ(copy.Locate(port, 1), 2);
  EXPECT_EQ(copy.Locate(VORString("PLMPort"), 1), 2) << "another string of the same text";
}

TEST_F(ListTest, HandleListHoldsReferencesAndRemoveAllReleasesThem) {
  int destroyed = 0;
  VORBaseUnknown* a = new CountedComponent(&destroyed);
  VORBaseUnknown* b = new CountedComponent(&destroyed);
  // Both ways of handling memory must give the references back. Each pass ends with counts of 1,
  // so the second pass starts from the same state as the first.
  for (VORCollec::MemoryHandling handling :
       {VORCollec::ReleaseAllocation, VORCollec::DoNotReleaseMemory}) {
    SCOPED_TRACE(handling);
    VORListValVORBaseUnknown_var list;
    list.Append(a);
    list.Append(VORBaseUnknown_var());
    list.Append(b);
    ASSERT_EQ(list.Size(), 3);
    EXPECT_EQ(list[1].Get(), a);
    EXPECT_TRUE(list[2].IsNull());
    EXPECT_EQ(list[3].Get(), b);
    EXPECT_EQ(a->GetRefCount(), 2u);
    list.RemoveAll(handling);
    EXPECT_EQ(list.Size(), 0);
    EXPECT_EQ(a->GetRefCount(), 1u);
    EXPECT_EQ(b->GetRefCount(), 1u);
  }
  {
    VORListValVORBaseUnknown_var list;
    list.Append(a);
    // After this the entry holds the only reference, so the component lives until the list leaves
    // its scope. The count of 1 below is a alone, since b still has its creator's reference.
    a->Release();  // the list is the last holder now
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1);
  b->Release();
}

TEST_F(ListTest, HandleListCopiesANamedHandleAndMovesATemporaryOne) {
  VORBaseUnknown* object = new CountedComponent(nullptr);
  {
    VORListValVORBaseUnknown_var list;
    VORBaseUnknown_var named(object);
    list.Append(named);
    EXPECT_EQ(named.Get(), object);  // the caller's handle keeps its own reference
    EXPECT_EQ(object->GetRefCount(), 3u);
    // The entry and the temporary together must add just one reference, from 3 to 4, once the
    // statement is over.
    list.Append(VORBaseUnknown_var(object));
    EXPECT_EQ(object->GetRefCount(), 4u);  // one reference each: caller, handle, two entries
  }
  EXPECT_EQ(object->GetRefCount(), 1u);
  object->Release();
}

TEST_F(ListTest, HandleListOutOfRangeGivesASharedNullThatStaysNull) {
  VORListValVORBaseUnknown_var list;
  VORBaseUnknown* a = new CountedComponent;
  list.Append(a);
  const VORListValVORBaseUnknown_var& constList = list;
  EXPECT_TRUE(list[0].IsNull());
  EXPECT_TRUE(constList[2].IsNull());
  list[5] = a;  // a caller writing to the shared null must not poison later reads
  EXPECT_TRUE(list[7].IsNull());
  // One reference is the creator's and one is the entry's. A third would mean that the write to
  // position 5 had been kept.
  EXPECT_EQ(a->GetRefCount(), 2u);
  list.RemoveAll();
  a->Release();
}

TEST_F(ListTest, PointerListsHoldNoReferences) {
  VORBaseUnknown* a = new CountedComponent;
  VORListPtrVORBaseUnknown objects(0);
  VORListPtrVORPathElement paths(0);
  EXPECT_EQ(objects.Size(), 0);
  EXPECT_EQ(paths.Size(), 0);
  objects.Append(a);
  objects.Append(nullptr);
  paths.Append(nullptr);
  EXPECT_EQ(objects.Size(), 2);
  EXPECT_EQ(objects[1], a);
  // Position 2 holds a null that was appended, while 0 and 3 lie outside the list. They read
  // alike, so only Size() tells a stored null from a missing entry.
  EXPECT_EQ(objects[2], nullptr);
  EXPECT_EQ(objects[0], nullptr);
  EXPECT_EQ(objects[3], nullptr);
  EXPECT_EQ(paths.Size(), 1);
  EXPECT_EQ(paths[2], nullptr);
  EXPECT_EQ(a->GetRefCount(), 1u);
  objects.RemoveAll();
  EXPECT_EQ(objects.Size(), 0);
  VORListPtrVORBaseUnknown hinted(1 << 30);  // an absurd hint still gives an empty list
  EXPECT_EQ(hinted.Size(), 0);
  a->Release();
}

// A list made for one call and dropped after it leaves its room to the next list: that one starts
// empty, holds what it is given, and allocates nothing while the room suffices.
TEST_F(ListTest, APointerListStartsEmptyInTheRoomOfOneThatWent) {
  VORBaseUnknown* a = new CountedComponent;
  VORBaseUnknown* b = new CountedComponent;
  const int n = 5000;
  {
    VORListPtrVORBaseUnknown first(0);
    for (int i = 0; i < n; ++i) first.Append(a);
  }
  // The count is read after first has gone, so that only what second allocates can change it.
  const long before = VORValueAllocator::AllocationCount();
  {
    VORListPtrVORBaseUnknown second(0);
    EXPECT_EQ(second.Size(), 0);
    // The room was filled with a by the first list, so reads must be bounded by the new list's
    // size and not by what the memory still holds.
    EXPECT_EQ(second[1], nullptr) << "nothing of the list that went";
    for (int i = 0; i < n; ++i) second.Append(i % 2 ? a : b);
    EXPECT_EQ(second.Size(), n);
    // The loop appends b for even i and a for odd i. Position 1 comes from i = 0 and holds b, and
    // position 5000 comes from i = 4999 and holds a.
    EXPECT_EQ(second[1], b);
    EXPECT_EQ(second[n], a);
    EXPECT_EQ(second[n + 1], nullptr);
    EXPECT_EQ(VORValueAllocator::AllocationCount(), before) << "grown in the room left to it";
  }
  VORListPtrVORPathElement paths(0);
  EXPECT_EQ(paths.Size(), 0);
  EXPECT_EQ(paths[1], nullptr);
  a->Release();
  b->Release();
}

}  // namespace
