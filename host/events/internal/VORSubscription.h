#ifndef VORSubscription_h
#define VORSubscription_h

#include <memory>
#include <string>
#include <vector>

#include "VORPublisher.h"
#include "VORSubscriber.h"
#include "VORValueMemory.h"

// One subscription, shared by its publisher's and its subscriber's bookkeeping and by every
// dispatch that is running over it. Once ended it stays closed for good: a dispatch that still
// holds it in its snapshot sees `open` false and skips it, which is what makes removal and
// destruction during a dispatch safe.
struct VORSubscription {
  int id = 0;
  VORPublisher* publisher = nullptr;
  VORSubscriber* subscriber = nullptr;
  VORPublisher::Links* publisherLinks = nullptr;    // null once ended
  VORSubscriber::Links* subscriberLinks = nullptr;  // null once ended
  vor_internal::ValueString event;
  VORSubscriberMethod method = nullptr;
  void* clientData = nullptr;
  // Who subscribed, as the event stream reports it, taken while the subscriber was whole (its
  // destructor cannot tell any more).
  vor_internal::ValueString subject;
  long commandId = 0;
  bool open = false;
};

typedef std::shared_ptr<VORSubscription> VORSubscriptionRef;

// Subscriptions of a publisher in the order they were made. Ended ones may linger until the
// list is compacted, which waits for the dispatches running over it to finish.
struct VORPublisher::Links {
  vor_internal::ValueVector<VORSubscriptionRef> subscriptions;
  int openCount = 0;
  int dispatching = 0;
};

// Subscriptions a subscriber holds open.
struct VORSubscriber::Links {
  vor_internal::ValueVector<VORSubscriptionRef> subscriptions;
};

#endif
