#ifndef VORDialogCondition_h
#define VORDialogCondition_h

#include "VORBaseUnknown.h"
#include "VORHostExport.h"

class VORDialogAgent;

// A condition of a transition. Owned by the state command that made it.
class VORHOST_API VORDialogCondition : public VORBaseUnknown {
 public:
  // Non-zero when the condition holds now. An output-set condition holds once its agent is
  // valuated; once its agent is destroyed it never holds.
  int Holds() const;
  VORDialogAgent* GetAgent() const;  // borrowed; null once the agent is gone

  explicit VORDialogCondition(VORDialogAgent* agent);  // host-internal
  ~VORDialogCondition() override;
  void ForgetAgent();  // host-internal

 private:
  VORDialogAgent* _agent;
};

#endif
