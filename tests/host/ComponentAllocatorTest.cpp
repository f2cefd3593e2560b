/*
 * Checks how the component allocator counts what is made and released, how it fails chosen
 * allocations on demand, and how it tallies the classes still alive. The components are made with
 * plain new and given back with Release, so the counts are seen through the same calls that other
 * code uses. The counters and the armed failures are static state of the allocator, shared by all
 * components, which is why most tests compare with a value read beforehand. A test that arms a
 * failure or turns tracking on also turns it off again, by a call with 0 or by VORHost::Reset.
 */
#include <vector>

#include "HostCoreTest.h"
#include "TestComponents.h"
#include "VORComponentAllocator.h"

namespace {

using ComponentAllocatorTest = HostCoreTest;

// Constructors must not run for an allocation that failed.
class ConstructionCounter : public VORBaseUnknown {
 public:
  // When an allocation function that does not throw returns null, new skips the constructor and
  // gives null. This count therefore shows whether a failed allocation was constructed all the
  // same.
  ConstructionCounter() { ++constructed; }
  static int constructed;
};
int ConstructionCounter::constructed = 0;

TEST_F(ComponentAllocatorTest, CountsLiveComponentsAndAllocations) {
  long live = VORComponentAllocator::LiveComponents();
  long allocations = VORComponentAllocator::AllocationCount();
  VORBaseUnknown* a = new CountedComponent;
  VORBaseUnknown* b = new CountedComponent;
  EXPECT_EQ(VORComponentAllocator::LiveComponents(), live + 2);
  EXPECT_EQ(VORComponentAllocator::AllocationCount(), allocations + 2);
  a->Release();
  EXPECT_EQ(VORComponentAllocator::LiveComponents(), live + 1);
  b->Release();
  EXPECT_EQ(VORComponentAllocator::LiveComponents(), live);
}

TEST_F(ComponentAllocatorTest, FailNthFailsExactlyThatAllocationOnceWithoutConstructing) {
  const int kAllocations = 4;
  // The n is counted from the arming call, starting at 1. Each round makes five components, one
  // more than the largest n, so that even for n = 4 an allocation follows the failed one and shows
  // that the failure does not repeat.
  for (int n = 1; n <= kAllocations; ++n) {
    SCOPED_TRACE(n);
    ConstructionCounter::constructed = 0;
    long failuresBefore = VORComponentAllocator::InjectedFailures();
    VORComponentAllocator::FailNthAllocation(n);
    VORBaseUnknown* made[kAllocations + 1] = {};
    for (int i = 1; i <= kAllocations + 1; ++i) made[i - 1] = new ConstructionCounter;
    for (int i = 1; i <= kAllocations + 1; ++i) {
      EXPECT_EQ(made[i - 1] == nullptr, i == n) << "allocation " << i;
      if (made[i - 1]) made[i - 1]->Release();
    }
    // Five attempts less the one that failed leave four constructions.
    EXPECT_EQ(ConstructionCounter::constructed, kAllocations);
    EXPECT_EQ(VORComponentAllocator::InjectedFailures(), failuresBefore + 1);
  }
}

TEST_F(ComponentAllocatorTest, FailFromNthIsStickyUntilCancelled) {
  // The first allocation passes, and the second and third both fail, which makes two injected
  // failures. Without the call with 0 below, the allocation after it would fail as well.
  VORComponentAllocator::FailFromNthAllocation(2);
  VORBaseUnknown* first = new CountedComponent;
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(new CountedComponent, nullptr);
  EXPECT_EQ(new CountedComponent, nullptr);
  EXPECT_EQ(VORComponentAllocator::InjectedFailures(), 2);
  VORComponentAllocator::FailFromNthAllocation(0);
  VORBaseUnknown* after = new CountedComponent;
  EXPECT_NE(after, nullptr);
  if (first) first->Release();
  if (after) after->Release();
}

TEST_F(ComponentAllocatorTest, CancellingAndResetDisarmInjection) {
  VORComponentAllocator::FailNthAllocation(1);
  VORComponentAllocator::FailNthAllocation(0);
  VORBaseUnknown* a = new CountedComponent;
  EXPECT_NE(a, nullptr);
  // Both kinds of failure are armed for the very next allocation. If the reset left either in
  // place, b would come out null.
  VORComponentAllocator::FailNthAllocation(1);
  VORComponentAllocator::FailFromNthAllocation(1);
  VORHost::Reset();
  EXPECT_EQ(VORComponentAllocator::AllocationCount(), 0);
  EXPECT_EQ(VORComponentAllocator::InjectedFailures(), 0);
  VORBaseUnknown* b = new CountedComponent;
  EXPECT_NE(b, nullptr);
  // The live count tells the truth across a reset: a survives it.
  if (a) a->Release();
  if (b) b->Release();
}

// The classes alive are counted by what was made since a mark, through many components made and
// released in a scattered order (the tracking's table grows and closes its gaps as they go).
TEST_F(ComponentAllocatorTest, ClassesAliveAreCountedThroughManyComponentsMadeAndReleased) {
  // The visitor takes a plain function and a context pointer, so the sum travels through the
  // context. Add is called with a count for a class, and adding these up gives the components
  // alive.
  struct Counted {
    long count = 0;
    static void Add(void* context, const char*, long count) {
      static_cast<Counted*>(context)->count += count;
    }
  };
  auto aliveSince = [](long mark) {
    Counted counted;
    VORComponentAllocator::VisitClassesAliveSince(mark, &Counted::Add, &counted);
    return counted.count;
  };
  // Tracking is turned on before early is made, so that early is tracked too. The mark is read
  // after it: counting from mark leaves early out, and counting from mark - 1 takes it in.
  VORComponentAllocator::TrackClasses(1);
  VORBaseUnknown* early = new CountedComponent;
  const long mark = VORComponentAllocator::MadeCount();
  const int kMade = 5000;
  std::vector<VORBaseUnknown*> made;
  for (int i = 0; i < kMade; ++i) made.push_back(new CountedComponent);
  EXPECT_EQ(kMade, aliveSince(mark));
  EXPECT_EQ(kMade + 1, aliveSince(mark - 1));
  // Every third, by a stride that visits them all out of order; then a few made again.
  int released = 0;
  // 7919 and 5000 have no common factor, so the walk 0, 2919, 838, ... reaches each index once
  // before it repeats. Of these, the 1667 multiples of 3 are released: 0 and 2919 go, 838 stays.
  // That leaves 3333 alive since the mark, and 3334 once late is made.
  for (int i = 0, at = 0; i < kMade; ++i, at = (at + 7919) % kMade) {
    if (at % 3 != 0) continue;
    made[static_cast<std::size_t>(at)]->Release();
    made[static_cast<std::size_t>(at)] = nullptr;
    ++released;
  }
  EXPECT_EQ(kMade - released, aliveSince(mark));
  VORBaseUnknown* late = new CountedComponent;
  EXPECT_EQ(kMade - released + 1, aliveSince(mark));
  for (VORBaseUnknown* component : made)
    if (component) component->Release();
  late->Release();
  EXPECT_EQ(0, aliveSince(mark));
  EXPECT_EQ(1, aliveSince(mark - 1));
  early->Release();
  EXPECT_EQ(0, aliveSince(0));
  VORComponentAllocator::TrackClasses(0);
}

}  // namespace
