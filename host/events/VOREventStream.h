#ifndef VOREventStream_h
#define VOREventStream_h

// The events layer: publishers, subscribers and their subscriptions, notifications, and the one
// event stream that tests record and vorhost prints. Built on components; it names subscribers
// through a hook, so it knows nothing of commands.

#include "VORHostEvent.h"
#include "VORHostExport.h"

// Receives the host's events. A listener is borrowed by the stream: remove it before destroying it.
class VORHOST_API VORHostEventListener {
 public:
  virtual ~VORHostEventListener();
  virtual void OnHostEvent(const VORHostEvent& event) = 0;
};

// The one stream of the host's own events: tests record it, vorhost prints it. Listeners are
// called in the order they were added; adding or removing listeners during a call is allowed: a
// listener removed then is not called any more, one added then hears from the next event on.
// Listeners survive VORHost::Reset.
class VORHOST_API VOREventStream {
 public:
  static void AddListener(VORHostEventListener* listener);
  static void RemoveListener(VORHostEventListener* listener);
  // Null subject or detail is sent as "". Cheap when nobody listens.
  static void Publish(VORHostEventKind kind, long commandId, const char* subject,
                      const char* detail);
  // A fixed lower-case name of the kind, e.g. "command-created".
  static const char* KindName(VORHostEventKind kind);
  static int HasListeners();
};

#endif
