#ifndef VORDialogState_h
#define VORDialogState_h

#include "VORBaseUnknown.h"
#include "VORHostExport.h"
#include "VORString.h"

class VORDialogAgent;

// A state of a state command's dialog. Owned by its state command.
class VORHOST_API VORDialogState : public VORBaseUnknown {
 public:
  // The agent listens in this state (attaching twice counts once; null is ignored). The state
  // holds no reference on the agent and forgets it when the agent is destroyed.
  void AttachAgent(VORDialogAgent* agent);
  int GetAgentCount() const;
  // Position 0..count-1, borrowed; null out of range.
  VORDialogAgent* GetAgent(int position) const;
  const VORString& GetName() const;

  explicit VORDialogState(const VORString& name);  // host-internal: made by VORStateCommand
  ~VORDialogState() override;
  struct Data;
  Data* GetData() const { return _d; }

 private:
  Data* _d;
};

#endif
