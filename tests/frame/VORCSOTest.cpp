/*
 * Checks the selection's content, its change events and its reference counts. The fixture builds
 * an empty selection, three one-object paths and a watcher whose action stores each notification
 * and the selection's size at that moment. Tests change the selection through P(0) to P(2) and
 * compare what the watcher saw with the content afterwards. The last test instead runs a long
 * pseudo-random sequence against a plain vector that acts as the model.
 */
#include <algorithm>
#include <functional>
#include <vector>

#include "FrameTestSubscriber.h"
#include "VORCSO.h"
#include "VORCSOChangeNotification.h"
#include "VORComponentAllocator.h"
#include "VORHostTest.h"
#include "VORPathElement.h"
#include "VORTestNavObject.h"
#include "VORTestRef.h"

namespace {

class VORCSOTest : public VORHostTest {
 public:  // the table's rows reach the fixture
  void SetUp() override {
    VORHostTest::SetUp();
    cso.Reset(new VORCSO);
    ASSERT_TRUE(cso);
    watcher.Reset(new FrameTestSubscriber(nullptr, "watcher"));
    ASSERT_TRUE(watcher);
    watcher->Subscribe(cso.Get(), VORCSOChangeNotification::ClassName());
    // The size is read during the dispatch, which shows whether the content had already changed
    // when subscribers were told.
    watcher->onCall = [this](FrameTestSubscriber&, VORNotification* notification, int) {
      notifications.push_back(notification);
      sizesSeen.push_back(cso->GetSize());
    };
    for (const char* name : {"a", "b", "c"}) {
      VORTestRef<VORTestNavObject> object(VORTestNavObject::NewPlain(name));
      paths.emplace_back(VORTestKit::MakePath({object.Get()}));
      ASSERT_TRUE(paths.back());
    }
  }
  void TearDown() override {
    // The watcher goes before the selection, because its action reads cso.
    watcher.Reset(nullptr);
    cso.Reset(nullptr);
    paths.clear();
    VORHostTest::TearDown();
  }
  VORPathElement* P(int i) { return paths[i].Get(); }

  VORTestRef<VORCSO> cso;
  VORTestRef<FrameTestSubscriber> watcher;
  std::vector<VORTestRef<VORPathElement>> paths;
  std::vector<VORNotification*> notifications;  // borrowed, valid during the call only
  std::vector<int> sizesSeen;
};

TEST_F(VORCSOTest, OneEventPerChangeAndNoneWhenNothingChanges) {
  struct Case {
    const char* name;
    std::function<void(VORCSOTest&)> prepare;
    std::function<void(VORCSOTest&)> change;
    int events;
    int sizeAfter;
  };
  auto none = [](VORCSOTest&) {};
  auto ab = [](VORCSOTest& t) {
    t.cso->AddElement(t.P(0));
    t.cso->AddElement(t.P(1));
  };
  // Each row gives the expected number of events and the size afterwards. In the last row a null
  // array with a count of 3 is taken as no paths, so a selection of two is emptied with one event.
  const Case cases[] = {
      {"add a new path", none, [](VORCSOTest& t) { t.cso->AddElement(t.P(0)); }, 1, 1},
      {"add a path already there", ab, [](VORCSOTest& t) { t.cso->AddElement(t.P(1)); }, 0, 2},
      {"add null", none, [](VORCSOTest& t) { t.cso->AddElement(nullptr); }, 0, 0},
      {"remove a present path", ab, [](VORCSOTest& t) { t.cso->RemoveElement(t.P(0)); }, 1, 1},
      {"remove an absent path", ab, [](VORCSOTest& t) { t.cso->RemoveElement(t.P(2)); }, 0, 2},
      {"remove null", ab, [](VORCSOTest& t) { t.cso->RemoveElement(nullptr); }, 0, 2},
      {"empty a selection", ab, [](VORCSOTest& t) { t.cso->Empty(); }, 1, 0},
      {"empty an empty selection", none, [](VORCSOTest& t) { t.cso->Empty(); }, 0, 0},
      {"set the same content", ab,
       [](VORCSOTest& t) {
         VORPathElement* same[] = {t.P(0), t.P(1)};
         t.cso->SetElements(same, 2);
       },
       0, 2},
      {"set the same paths in another order", ab,
       [](VORCSOTest& t) {
         // Order is part of the content: the same two paths swapped count as a change, although
         // the size stays 2.
         VORPathElement* swapped[] = {t.P(1), t.P(0)};
         t.cso->SetElements(swapped, 2);
       },
       1, 2},
      {"set nothing on an empty selection", none,
       [](VORCSOTest& t) { t.cso->SetElements(nullptr, 0); }, 0, 0},
      {"set nothing on a selection", ab, [](VORCSOTest& t) { t.cso->SetElements(nullptr, 3); }, 1,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cso->Empty();
    c.prepare(*this);
    // Emptying and preparing the selection can send events of their own, so these are dropped
    // before the change under test.
    notifications.clear();
    // The count keeps growing from row to row, so only the difference is compared.
    const long countBefore = cso->ChangeCount();
    c.change(*this);
    EXPECT_EQ(static_cast<int>(notifications.size()), c.events);
    EXPECT_EQ(cso->ChangeCount() - countBefore, c.events);
    EXPECT_EQ(cso->GetSize(), c.sizeAfter);
  }
}

TEST_F(VORCSOTest, SubscribersSeeTheChangedContentWithAFreshNotificationEachTime) {
  VORNotification* kept = nullptr;
  // This replaces the fixture's action, so notifications stays empty in this test.
  watcher->onCall = [&](FrameTestSubscriber&, VORNotification* notification, int) {
    sizesSeen.push_back(cso->GetSize());
    EXPECT_NE(dynamic_cast<VORCSOChangeNotification*>(notification), nullptr);
    // A subscriber may keep the notification beyond the call.
    if (!kept) {
      // Holding a reference also keeps the first notification's address from being reused, without
      // which comparing pointers would prove nothing.
      kept = notification;
      kept->AddRef();
    } else {
      EXPECT_NE(notification, kept);
    }
  };
  cso->AddElement(P(0));
  cso->AddElement(P(1));
  EXPECT_EQ(sizesSeen, (std::vector<int>{1, 2}));
  ASSERT_NE(kept, nullptr);
  // Only the test's reference is left, so the selection gave up its own after the dispatch.
  EXPECT_EQ(kept->GetRefCount(), 1u);
  kept->Release();
}

TEST_F(VORCSOTest, ChangeIsStillDispatchedWhenNoNotificationCanBeAllocated) {
  // The paths were built in SetUp, so the next component allocation is the notification for this
  // change.
  VORComponentAllocator::FailNthAllocation(1);
  cso->AddElement(P(0));
  ASSERT_EQ(notifications.size(), 1u);
  EXPECT_EQ(notifications[0], nullptr);
  EXPECT_EQ(cso->GetSize(), 1);
  // Confirms that the injected failure was really used up.
  EXPECT_EQ(VORComponentAllocator::InjectedFailures(), 1);
}

TEST_F(VORCSOTest, SetElementsSkipsNullsAndRepeatsAndKeepsOneReferencePerPath) {
  const ULONG refs0 = P(0)->GetRefCount();
  // The first occurrence decides the place, so the six entries reduce to P(1), P(0). Positions
  // count from 1: Locate gives 2 for P(0) and 0 for an absent path, and GetElement gives null at 0
  // and 3.
  VORPathElement* input[] = {P(1), nullptr, P(0), P(1), P(0), nullptr};
  cso->SetElements(input, 6);
  ASSERT_EQ(cso->GetSize(), 2);
  EXPECT_EQ(cso->GetElement(1), P(1));
  EXPECT_EQ(cso->GetElement(2), P(0));
  EXPECT_EQ(cso->GetElement(0), nullptr);
  EXPECT_EQ(cso->GetElement(3), nullptr);
  EXPECT_EQ(cso->Locate(P(0)), 2);
  EXPECT_EQ(cso->Locate(P(2)), 0);
  EXPECT_EQ(cso->Locate(nullptr), 0);
  // P(0) appears twice in the input but gains one reference.
  EXPECT_EQ(P(0)->GetRefCount(), refs0 + 1);
  EXPECT_EQ(notifications.size(), 1u);

  // A path only the selection holds survives being set again with it.
  VORPathElement* onlyHeldBySelection = paths[0].Detach();
  // The test's reference ends here, leaving the selection's as the last. SetElements must
  // therefore not let go of the old content before it holds the new.
  onlyHeldBySelection->Release();
  VORPathElement* again[] = {onlyHeldBySelection, P(2)};
  cso->SetElements(again, 2);
  EXPECT_EQ(onlyHeldBySelection->GetRefCount(), 1u);
  EXPECT_EQ(cso->GetElement(1), onlyHeldBySelection);
  cso->Empty();
  // P(1) was dropped by the second SetElements, so only the fixture's reference remains. The
  // detached path must not be used after Empty.
  EXPECT_EQ(P(1)->GetRefCount(), 1u);
}

// Many paths added, removed and replaced in a seeded order: the selection's membership (Locate,
// the duplicate check) must follow its content through every removal, whichever paths share a
// run of the table, and through tables grown and reused across changes.
TEST_F(VORCSOTest, MembershipFollowsTheContentThroughManyAddsRemovesAndChanges) {
  std::vector<VORTestRef<VORPathElement>> many;
  for (int i = 0; i < 300; ++i) {
    VORTestRef<VORTestNavObject> object(VORTestNavObject::NewPlain("many"));
    many.emplace_back(VORTestKit::MakePath({object.Get()}));
    ASSERT_TRUE(many.back());
  }
  std::vector<VORPathElement*> expected;  // the content the selection should hold, in order
  unsigned seed = 12345;
  // A fixed seed repeats the same steps on each run. With a 32-bit unsigned, the first call turns
  // 12345 into 3554416254; shifted by 8 that is 13884438, and modulo 300 it picks path 138.
  auto next = [&seed](unsigned bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % bound;
  };
  for (int step = 0; step < 3000; ++step) {
    VORPathElement* path = many[next(300)].Get();
    const unsigned action = next(20);
    // Out of 20 values, 10 add, 9 remove and 1 replaces the whole content. The model ignores
    // repeated adds and absent removes, as the selection should.
    if (action < 10) {
      cso->AddElement(path);
      if (std::find(expected.begin(), expected.end(), path) == expected.end())
        expected.push_back(path);
    } else if (action < 19) {
      cso->RemoveElement(path);
      expected.erase(std::remove(expected.begin(), expected.end(), path), expected.end());
    } else {
      // A change to a run of paths, repeats included.
      std::vector<VORPathElement*> input;
      // The run has 0 to 149 entries, so an empty replacement is possible too.
      for (unsigned k = next(150); k > 0; --k) input.push_back(many[next(300)].Get());
      cso->SetElements(input.data(), static_cast<int>(input.size()));
      expected.clear();
      for (VORPathElement* p : input)
        if (std::find(expected.begin(), expected.end(), p) == expected.end()) expected.push_back(p);
    }
    // The full comparison searches the model for all 300 paths, so it runs at steps 99, 199 and so
    // on up to 2999.
    if (step % 100 != 99) continue;
    ASSERT_EQ(cso->GetSize(), static_cast<int>(expected.size())) << "step " << step;
    for (int i = 0; i < 300; ++i) {
      auto at = std::find(expected.begin(), expected.end(), many[i].Get());
      // Turns the model's index into Locate's numbering: the first path is 1, and 0 means absent.
      const int position = at == expected.end() ? 0 : static_cast<int>(at - expected.begin()) + 1;
      ASSERT_EQ(cso->Locate(many[i].Get()), position) << "step " << step << ", path " << i;
    }
  }
  cso->Empty();
  // One reference each, the one held by many, shows that every add was matched by a release.
  for (const VORTestRef<VORPathElement>& path : many) EXPECT_EQ(path->GetRefCount(), 1u);
}

}  // namespace
