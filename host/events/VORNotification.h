#ifndef VORNotification_h
#define VORNotification_h

#include "VORBaseUnknown.h"
#include "VORHostExport.h"

// A notification sent with an event. Reference-counted like any component; a publisher holds one
// reference on it for the duration of a dispatch.
class VORHOST_API VORNotification : public VORBaseUnknown {
 public:
  VORNotification();
  ~VORNotification() override;
  static const char* ClassName();  // "VORNotification"
};

#endif
