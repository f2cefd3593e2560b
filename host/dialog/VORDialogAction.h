#ifndef VORDialogAction_h
#define VORDialogAction_h

#include "VORBaseUnknown.h"
#include "VORCommand.h"
#include "VORHostExport.h"

// An action of a transition: a method run on the state command. Owned by that command.
class VORHOST_API VORDialogAction : public VORBaseUnknown {
 public:
  // Runs the method on command with the action's data; the result of the method, or 0 when there
  // is no method or command.
  VORBoolean Run(VORCommand* command) const;

  VORDialogAction(VORCommandMethod method, VORCommandMethod undo, VORCommandMethod redo,
                  void* data);  // host-internal
  ~VORDialogAction() override;

 private:
  VORCommandMethod _method;
  // Kept for an undo manager; the reference host has none, so nothing reads them yet.
  [[maybe_unused]] VORCommandMethod _undo;
  [[maybe_unused]] VORCommandMethod _redo;
  void* _data;
};

#endif
