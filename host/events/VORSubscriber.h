#ifndef VORSubscriber_h
#define VORSubscriber_h

#include "VORBaseUnknown.h"
#include "VORHostExport.h"

class VORNotification;
class VORPublisher;
class VORSubscriber;

// A subscriber method: (event name, publisher, notification, client data, callback id). The
// publisher is the dispatching VORPublisher as void*; the notification may be null; both are
// borrowed for the call. A pointer to a virtual method dispatches to the most derived override.
typedef void (VORSubscriber::*VORSubscriberMethod)(const char* event, void* publisher,
                                                    VORNotification* notification,
                                                    void* clientData, int callbackId);

// The subscriber side of the host's events.
//
// A subscription ends when it is removed, when its subscriber is destroyed (this destructor ends
// every subscription the subscriber still holds, withdrawn or not), or when its publisher is
// destroyed. No callback ever reaches a destroyed subscriber. Removing a subscription from inside
// its own callback is allowed, and so is asking for the subscriber's delayed destruction there.
class VORHOST_API VORSubscriber : public VORBaseUnknown {
 public:
  VORSubscriber();
  ~VORSubscriber() override;

  // Subscribes method to event of publisher. Gives a non-zero id, unique in the host, or 0 (and
  // no subscription) when publisher, event or method is null. The publisher keeps no reference
  // on the subscriber and the subscriber none on the publisher.
  virtual int AddCallback(VORPublisher* publisher, const char* event, VORSubscriberMethod method,
                          void* clientData);
  // Ends the subscription id of publisher. Unknown, already ended or foreign ids are ignored.
  virtual void RemoveCallback(VORPublisher* publisher, int callbackId);

  // The number of subscriptions this subscriber holds open now.
  int OpenSubscriptionCount() const;

  struct Links;  // host-internal bookkeeping

 private:
  Links* _links;
};

#endif
