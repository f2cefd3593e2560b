#ifndef VORDialogTransition_h
#define VORDialogTransition_h

#include "VORBaseUnknown.h"
#include "VORHostExport.h"

class VORDialogAction;
class VORDialogCondition;
class VORDialogState;

// A transition from a source state to a target state (null: the command ends), taken when its
// condition holds, after running its action if any. Owned by its state command.
class VORHOST_API VORDialogTransition : public VORBaseUnknown {
 public:
  VORDialogState* GetSource() const;
  VORDialogState* GetTarget() const;
  VORDialogCondition* GetCondition() const;
  VORDialogAction* GetAction() const;

  VORDialogTransition(VORDialogState* source, VORDialogState* target,
                      VORDialogCondition* condition, VORDialogAction* action);  // host-internal
  ~VORDialogTransition() override;

 private:
  VORDialogState* _source;
  VORDialogState* _target;
  VORDialogCondition* _condition;
  VORDialogAction* _action;
};

#endif
