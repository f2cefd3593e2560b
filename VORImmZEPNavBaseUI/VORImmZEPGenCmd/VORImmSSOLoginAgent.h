#ifndef VORImmSSOLoginAgent_h
#define VORImmSSOLoginAgent_h

#include "VORDialogAgent.h"

// The sign-on command's agent, with no identifier and no behaviour: the command valuates it while
// it builds its graph, so that it ends at once. Local to the module.
class VORImmSSOLoginAgent : public VORDialogAgent {
 public:
  VORImmSSOLoginAgent();
  ~VORImmSSOLoginAgent() override;
};

#endif
