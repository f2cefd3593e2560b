#ifndef VORImmSSOLoginAgent_h
#define VORImmSSOLoginAgent_h

#include "VORDialogAgent.h"

// The sign-on command's agent: valued as soon as it is made, so that the command ends at once.
// Local to the module.
class VORImmSSOLoginAgent : public VORDialogAgent {
 public:
  VORImmSSOLoginAgent();
  ~VORImmSSOLoginAgent() override;
};

#endif
