#ifndef VORCSOChangeNotification_h
#define VORCSOChangeNotification_h

#include "VORHostExport.h"
#include "VORNotification.h"

// Sent by an editor's selection once after each change of its content.
class VORHOST_API VORCSOChangeNotification : public VORNotification {
 public:
  VORCSOChangeNotification();
  ~VORCSOChangeNotification() override;
  // "VORCSOChangeNotification": the event name under which the selection publishes changes.
  static const char* ClassName();
};

#endif
