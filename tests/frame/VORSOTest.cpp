/*
 * Checks that a VORSO keeps its entries as added and holds a reference for each non-null one,
 * which both Empty and destruction give back.
 */
#include "VORHostTest.h"
#include "VORPathElement.h"
#include "VORSO.h"
#include "VORTestRef.h"

namespace {

class VORSOTest : public VORHostTest {};

TEST_F(VORSOTest, KeepsOrderAndNullEntriesAndOneReferencePerEntry) {
  VORTestRef<VORPathElement> first(new VORPathElement);
  VORTestRef<VORPathElement> second(new VORPathElement);
  VORTestRef<VORSO> set(new VORSO);
  ASSERT_TRUE(first && second && set);

  set->AddElement(first.Get());
  set->AddElement(nullptr);
  set->AddElement(second.Get());
  set->AddElement(first.Get());  // a set of objects, not a selection: repeats stay
  ASSERT_EQ(set->GetSize(), 4);
  EXPECT_EQ((*set)[0], first.Get());
  EXPECT_EQ((*set)[1], nullptr);
  EXPECT_EQ((*set)[2], second.Get());
  EXPECT_EQ((*set)[3], first.Get());
  EXPECT_EQ((*set)[4], nullptr);
  EXPECT_EQ((*set)[-1], nullptr);
  // One reference is the test's own, and two belong to the set for indexes 0 and 3.
  EXPECT_EQ(first->GetRefCount(), 3u);

  set->Empty();
  EXPECT_EQ(set->GetSize(), 0);
  EXPECT_EQ(first->GetRefCount(), 1u);
  set->AddElement(second.Get());
  // The set is destroyed while still filled, so its destructor has to release second.
  set.Reset(nullptr);
  EXPECT_EQ(second->GetRefCount(), 1u);
}

}  // namespace
