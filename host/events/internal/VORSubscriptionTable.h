#ifndef VORSubscriptionTable_h
#define VORSubscriptionTable_h

#include "VORSubscription.h"

// The host-wide table of open subscriptions: hands out ids and ends subscriptions on both sides.
class VORSubscriptionTable {
 public:
  // Opens a subscription and records it on both sides. The arguments are checked by the caller.
  static VORSubscriptionRef Open(VORPublisher* publisher, VORPublisher::Links* publisherLinks,
                                 VORSubscriber* subscriber, VORSubscriber::Links* subscriberLinks,
                                 const char* event, VORSubscriberMethod method, void* clientData);
  // The open subscription id, or null.
  static VORSubscriptionRef Find(int id);
  // Closes subscription and takes it off both sides; report publishes SubscriptionEnded.
  // Ending an ended subscription does nothing.
  static void End(const VORSubscriptionRef& subscription, bool report);
  // Drops ended subscriptions from a publisher's list unless a dispatch is running over it.
  static void Compact(VORPublisher::Links& links);
  // Ends every open subscription silently and restarts ids at 1.
  static void Reset();
};

#endif
