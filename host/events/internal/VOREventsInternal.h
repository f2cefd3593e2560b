#ifndef VOREventsInternal_h
#define VOREventsInternal_h

// Host-internal: how the layers above the events layer report to the event stream and name their
// subscribers in it, without the events layer knowing them.

#include <string>

#include "VORHostEvent.h"
#include "VORValueMemory.h"

class VORSubscriber;

namespace vor_events {

// Publishes one event; costs a call when nobody listens.
void Report(VORHostEventKind kind, long commandId, const char* subject, const char* detail);

// Names a subscriber for the event stream: fills subject and commandId and returns true when it
// knows the subscriber. The command layer installs one for its commands; other subscribers are
// named by their class.
typedef bool (*SubscriberNamer)(VORSubscriber* subscriber, vor_internal::ValueString* subject,
                                long* commandId);
void SetSubscriberNamer(SubscriberNamer namer);

}  // namespace vor_events

#endif
