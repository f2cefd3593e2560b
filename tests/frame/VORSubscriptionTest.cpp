/*
 * Exercises the subscriptions that link a publisher to its subscribers: how they open, are called
 * and end, also in the middle of a dispatch. The subscribers write their name and the event to the
 * fixture's log and can run an onCall action, so a test can change the list while the publisher is
 * calling and then read who was still reached. Publisher and subscriber each count their open
 * subscriptions, and both counts must fall however a subscription ends.
 */
#include <set>

#include "FrameTestSubscriber.h"
#include "VORComponentAllocator.h"
#include "VORHost.h"
#include "VORHostTest.h"
#include "VORNotification.h"
#include "VORPublisher.h"
#include "VORTestRef.h"

namespace {

class VORSubscriptionTest : public VORHostTest {
 protected:
  // Components, so that they come from the host allocator and die at their last Release.
  FrameTestSubscriber* NewSubscriber(const char* name) {
    FrameTestSubscriber* subscriber = new FrameTestSubscriber(&log, name);
    EXPECT_NE(subscriber, nullptr);
    return subscriber;
  }
  std::vector<std::string> log;
};

TEST_F(VORSubscriptionTest, BadArgumentsGiveZeroAndNoSubscription) {
  VORTestRef<VORPublisher> publisher(new VORPublisher);
  VORTestRef<FrameTestSubscriber> subscriber(NewSubscriber("s"));
  // AddCallback takes a member pointer of the base type, hence the cast. Calling through it is
  // valid only on an object that really is a FrameTestSubscriber.
  const VORSubscriberMethod method =
      static_cast<VORSubscriberMethod>(&FrameTestSubscriber::OnEvent);
  struct Case {
    const char* name;
    VORPublisher* publisher;
    const char* event;
    VORSubscriberMethod method;
  } cases[] = {
      {"null publisher", nullptr, "E", method},
      {"null event", publisher.Get(), nullptr, method},
      {"null method", publisher.Get(), "E", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row has exactly one bad argument, so a failing row points to the handling of that
    // argument. The id 0 stands for no subscription.
    EXPECT_EQ(subscriber->AddCallback(c.publisher, c.event, c.method, nullptr), 0);
    EXPECT_EQ(publisher->SubscriptionCount(), 0);
    EXPECT_EQ(subscriber->OpenSubscriptionCount(), 0);
  }
  // Removing nothing, or with a null publisher, is harmless.
  subscriber->RemoveCallback(nullptr, 1);
  subscriber->RemoveCallback(publisher.Get(), 0);
  subscriber->RemoveCallback(publisher.Get(), 12345);
}

TEST_F(VORSubscriptionTest, IdsAreNonZeroAndUniqueAndCallsFollowSubscriptionOrder) {
  VORTestRef<VORPublisher> publisher(new VORPublisher);
  VORTestRef<FrameTestSubscriber> a(NewSubscriber("a"));
  VORTestRef<FrameTestSubscriber> b(NewSubscriber("b"));
  std::set<int> ids;
  // b subscribes first although a was created first, so the expected log shows that the order of
  // subscribing decides. The subscription to "Other" counts in the totals but is not called for
  // "E".
  ids.insert(b->Subscribe(publisher.Get(), "E"));
  ids.insert(a->Subscribe(publisher.Get(), "E"));
  ids.insert(a->Subscribe(publisher.Get(), "Other"));
  EXPECT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids.count(0), 0u);
  EXPECT_EQ(publisher->SubscriptionCount(), 3);
  EXPECT_EQ(a->OpenSubscriptionCount(), 2);

  publisher->Dispatch("E", nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"b E", "a E"}));
  EXPECT_EQ(a->lastPublisher, static_cast<void*>(publisher.Get()));
  EXPECT_EQ(a->lastClientData, static_cast<void*>(a.Get()));
}

TEST_F(VORSubscriptionTest, SubscriptionEndsWhenRemovedOrWhenEitherSideIsDestroyed) {
  VORTestEventRecorder recorder;
  recorder.RecordOnly({VORHostEvent_SubscriptionOpened, VORHostEvent_SubscriptionEnded});

  VORTestRef<VORPublisher> publisher(new VORPublisher);
  VORTestRef<FrameTestSubscriber> removed(NewSubscriber("removed"));
  VORTestRef<FrameTestSubscriber> destroyed(NewSubscriber("destroyed"));
  VORTestRef<FrameTestSubscriber> kept(NewSubscriber("kept"));
  const int removedId = removed->Subscribe(publisher.Get(), "E");
  destroyed->Subscribe(publisher.Get(), "E");
  kept->Subscribe(publisher.Get(), "E");
  ASSERT_EQ(publisher->SubscriptionCount(), 3);

  removed->RemoveCallback(publisher.Get(), removedId);
  removed->RemoveCallback(publisher.Get(), removedId);  // a second removal is ignored
  // A subscription does not keep its subscriber alive: this gives up the last reference, and the
  // destruction ends the subscription without any RemoveCallback.
  destroyed.Reset(nullptr);
  EXPECT_EQ(publisher->SubscriptionCount(), 1);
  publisher->Dispatch("E", nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"kept E"}));

  // Now the other side goes first. The surviving subscriber must drop its entry too, or it would
  // still refer to a destroyed publisher.
  publisher.Reset(nullptr);
  EXPECT_EQ(kept->OpenSubscriptionCount(), 0);
  // Three subscriptions give three endings: one by removal, one by the subscriber's destruction
  // and one by the publisher's. The ignored second removal adds no line.
  EXPECT_TRUE(EventsAre(recorder, {
                                      "subscription-opened FrameTestSubscriber E",
                                      "subscription-opened FrameTestSubscriber E",
                                      "subscription-opened FrameTestSubscriber E",
                                      "subscription-ended FrameTestSubscriber E",
                                      "subscription-ended FrameTestSubscriber E",
                                      "subscription-ended FrameTestSubscriber E",
                                  }));
}

// An ended subscription may stay listed by its publisher for a while (the list is compacted
// only when ended entries outnumber open ones): the publisher's end must not end it again.
TEST_F(VORSubscriptionTest, APublisherDestroyedWithAnEndedSubscriptionListedEndsItOnce) {
  VORTestEventRecorder recorder;
  recorder.RecordOnly({VORHostEvent_SubscriptionEnded});
  VORTestRef<VORPublisher> publisher(new VORPublisher);
  VORTestRef<FrameTestSubscriber> removed(NewSubscriber("removed"));
  VORTestRef<FrameTestSubscriber> a(NewSubscriber("a"));
  VORTestRef<FrameTestSubscriber> b(NewSubscriber("b"));
  const int removedId = removed->Subscribe(publisher.Get(), "E");
  a->Subscribe(publisher.Get(), "E");
  b->Subscribe(publisher.Get(), "E");
  // This leaves one ended entry against two open ones, too few for the list to be compacted, so
  // the ended entry is still listed when the publisher is destroyed.
  removed->RemoveCallback(publisher.Get(), removedId);
  EXPECT_EQ(recorder.Lines().size(), 1u);
  publisher.Reset(nullptr);
  // One line comes from the removal and two from the publisher's destruction; a fourth would mean
  // that the ended entry was ended again.
  EXPECT_TRUE(EventsAre(recorder, {
                                      "subscription-ended FrameTestSubscriber E",
                                      "subscription-ended FrameTestSubscriber E",
                                      "subscription-ended FrameTestSubscriber E",
                                  }));
}

TEST_F(VORSubscriptionTest, RemovalOfOneselfOrOfALaterSubscriptionInsideTheCallback) {
  VORTestRef<VORPublisher> publisher(new VORPublisher);
  VORTestRef<FrameTestSubscriber> first(NewSubscriber("first"));
  VORTestRef<FrameTestSubscriber> second(NewSubscriber("second"));
  VORTestRef<FrameTestSubscriber> third(NewSubscriber("third"));
  first->Subscribe(publisher.Get(), "E");
  second->Subscribe(publisher.Get(), "E");
  const int thirdId = third->Subscribe(publisher.Get(), "E");

  // The second withdraws its own subscription, and the third's on the third's behalf.
  FrameTestSubscriber* thirdSubscriber = third.Get();
  // Raw pointers are captured, so the action stored in the second subscriber holds no reference on
  // the publisher or the third and cannot prolong their lives.
  VORPublisher* thePublisher = publisher.Get();
  second->onCall = [=](FrameTestSubscriber& self, VORNotification*, int ownId) {
    self.RemoveCallback(thePublisher, ownId);
    thirdSubscriber->RemoveCallback(thePublisher, thirdId);
  };
  publisher->Dispatch("E", nullptr);
  publisher->Dispatch("E", nullptr);
  // In the first dispatch the second subscriber is called and ends both its own subscription and
  // the third's before the third's turn. The second dispatch finds only the first.
  EXPECT_EQ(log, (std::vector<std::string>{"first E", "second E", "first E"}));
  EXPECT_EQ(publisher->SubscriptionCount(), 1);
}

TEST_F(VORSubscriptionTest, SubscriberDestroyedByAnotherCallbackIsNotCalled) {
  VORTestRef<VORPublisher> publisher(new VORPublisher);
  VORTestRef<FrameTestSubscriber> killer(NewSubscriber("killer"));
  // The raw pointer stands for the only reference, so the Release in the killer's action destroys
  // the victim while its two subscriptions are still to come in the running dispatch.
  FrameTestSubscriber* victim = NewSubscriber("victim");
  killer->Subscribe(publisher.Get(), "E");
  victim->Subscribe(publisher.Get(), "E");
  victim->Subscribe(publisher.Get(), "E");

  // Captured by reference so that the pointer can be set to null, which keeps a further call from
  // releasing the victim twice.
  killer->onCall = [&victim](FrameTestSubscriber&, VORNotification*, int) {
    if (victim) victim->Release();
    victim = nullptr;
  };
  const long live = VORComponentAllocator::LiveComponents();
  publisher->Dispatch("E", nullptr);
  // Exactly one component is gone: the dispatch neither kept the victim alive nor left anything of
  // its own behind.
  EXPECT_EQ(VORComponentAllocator::LiveComponents(), live - 1);
  EXPECT_EQ(log, (std::vector<std::string>{"killer E"}));
  // Both of the victim's subscriptions ended with it, so 3 became 1.
  EXPECT_EQ(publisher->SubscriptionCount(), 1);
}

TEST_F(VORSubscriptionTest, SubscriptionMadeDuringADispatchIsCalledFromTheNextOne) {
  VORTestRef<VORPublisher> publisher(new VORPublisher);
  VORTestRef<FrameTestSubscriber> recruiter(NewSubscriber("recruiter"));
  VORTestRef<FrameTestSubscriber> recruit(NewSubscriber("recruit"));
  recruiter->Subscribe(publisher.Get(), "E");
  FrameTestSubscriber* theRecruit = recruit.Get();
  VORPublisher* thePublisher = publisher.Get();
  recruiter->onCall = [=](FrameTestSubscriber& self, VORNotification*, int) {
    // calls is already 1 during the first call. Without this condition, the second dispatch would
    // subscribe the recruit once more.
    if (self.calls == 1) {
      EXPECT_NE(theRecruit->Subscribe(thePublisher, "E"), 0);
    }
  };
  publisher->Dispatch("E", nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"recruiter E"}));
  publisher->Dispatch("E", nullptr);
  // The log is not cleared in between: the first entry is from the first dispatch, the other two
  // from the second.
  EXPECT_EQ(log, (std::vector<std::string>{"recruiter E", "recruiter E", "recruit E"}));
}

TEST_F(VORSubscriptionTest, OnlyTheOwnerOfASubscriptionOnItsPublisherCanRemoveIt) {
  VORTestRef<VORPublisher> publisher(new VORPublisher);
  VORTestRef<VORPublisher> otherPublisher(new VORPublisher);
  VORTestRef<FrameTestSubscriber> owner(NewSubscriber("owner"));
  VORTestRef<FrameTestSubscriber> stranger(NewSubscriber("stranger"));
  const int id = owner->Subscribe(publisher.Get(), "E");
  // A correct id is not enough: here the caller is not the owner, and in the next line the owner
  // names the wrong publisher. Both calls must leave the subscription open.
  stranger->RemoveCallback(publisher.Get(), id);
  owner->RemoveCallback(otherPublisher.Get(), id);
  EXPECT_EQ(publisher->SubscriptionCount(), 1);
  publisher->Dispatch("Unrelated", nullptr);
  publisher->Dispatch("E", nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"owner E"}));
}

TEST_F(VORSubscriptionTest, DispatchKeepsPublisherAndNotificationAliveWhileCalling) {
  // Raw pointers, because the dropper's action releases both objects by hand; a VORTestRef would
  // release them a second time.
  VORPublisher* publisher = new VORPublisher;
  VORNotification* notification = new VORNotification;
  ASSERT_NE(publisher, nullptr);
  ASSERT_NE(notification, nullptr);
  VORTestRef<FrameTestSubscriber> dropper(NewSubscriber("dropper"));
  VORTestRef<FrameTestSubscriber> next(NewSubscriber("next"));
  dropper->Subscribe(publisher, "E");
  next->Subscribe(publisher, "E");

  // The dropper gives up the last outside references on both; the next subscriber still gets a
  // live notification, and the publisher dies once its dispatch is over.
  ULONG notificationRefsInCall = 0;
  dropper->onCall = [&](FrameTestSubscriber&, VORNotification* received, int) {
    // The count is 2 here, the test's reference and the dispatch's. The release below takes away
    // the test's, so the next subscriber sees 1, the one held by the dispatch.
    notificationRefsInCall = received->GetRefCount();
    received->Release();
    publisher->Release();
  };
  VORNotification* seenByNext = nullptr;
  next->onCall = [&](FrameTestSubscriber&, VORNotification* received, int) {
    seenByNext = received;
    EXPECT_EQ(received->GetRefCount(), 1u);
  };
  const long live = VORComponentAllocator::LiveComponents();
  publisher->Dispatch("E", notification);
  EXPECT_EQ(notificationRefsInCall, 2u);
  // By now the notification has been destroyed, so its address may be compared but not followed.
  EXPECT_EQ(seenByNext, notification);
  // The two missing components are the publisher and the notification, both released when the
  // dispatch was over.
  EXPECT_EQ(VORComponentAllocator::LiveComponents(), live - 2);
  EXPECT_EQ(next->OpenSubscriptionCount(), 0);
}

TEST_F(VORSubscriptionTest, HostResetEndsSubscriptionsOfSurvivorsAndRestartsIds) {
  VORTestRef<VORPublisher> publisher(new VORPublisher);
  VORTestRef<FrameTestSubscriber> survivor(NewSubscriber("survivor"));
  survivor->Subscribe(publisher.Get(), "E");
  // The second subscription makes this id at least 2, so it differs from the 1 given first after
  // the reset. Were they equal, the late removal below would end the new subscription.
  const int before = survivor->Subscribe(publisher.Get(), "E");
  ASSERT_GE(before, 2);

  VORHost::Reset();
  // The reset cuts the link but destroys neither object: both are used again below and can be
  // subscribed anew.
  EXPECT_EQ(publisher->SubscriptionCount(), 0);
  EXPECT_EQ(survivor->OpenSubscriptionCount(), 0);
  publisher->Dispatch("E", nullptr);
  EXPECT_TRUE(log.empty());
  // Ids start again from 1; an id from before the reset that is not given again is ignored.
  EXPECT_EQ(survivor->Subscribe(publisher.Get(), "E"), 1);
  survivor->RemoveCallback(publisher.Get(), before);
  EXPECT_EQ(publisher->SubscriptionCount(), 1);
}

}  // namespace
