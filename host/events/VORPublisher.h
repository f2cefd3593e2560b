#ifndef VORPublisher_h
#define VORPublisher_h

#include "VORBaseUnknown.h"
#include "VORHostExport.h"

class VORNotification;

// The publisher side of the host's events. Its destructor ends every subscription it holds.
// Dispatch tolerates a subscriber that removes its subscription, or any other, or subscribes anew
// while being called: a subscription removed during a dispatch is not called after its removal,
// and one added during a dispatch is called from the next dispatch on.
class VORHOST_API VORPublisher : public VORBaseUnknown {
 public:
  VORPublisher();
  ~VORPublisher() override;

  // Calls every open subscription to event, in the order they were made, with notification
  // (which may be null). Holds a reference on the notification and on the publisher meanwhile.
  void Dispatch(const char* event, VORNotification* notification);
  // The number of subscriptions open on this publisher now (any event).
  int SubscriptionCount() const;

  struct Links;  // host-internal bookkeeping

 private:
  Links* _links;
  friend class VORSubscriber;
};

#endif
