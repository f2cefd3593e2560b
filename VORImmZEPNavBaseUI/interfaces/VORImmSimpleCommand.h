#ifndef VORImmSimpleCommand_h
#define VORImmSimpleCommand_h

#include "VORBaseUnknown.h"
#include "VORCommandMode.h"
#include "VORDialogAgent.h"
#include "VORImmZEPGenCmdExport.h"
#include "VORListValVORBaseUnknown_var.h"
#include "VORStateCommand.h"
#include "VORString.h"
#include "VORTypes.h"

class VORImmObjectDescAgent;

// A one-state command that acquires immersive navigation objects with a VORImmObjectDescAgent
// ("ImmersiveObject", fed from the editor's selection), checks each acquired object once more and
// calls RunCommand, then ends. Derive from it and override RunCommand to work on the objects.
//
// A graph that cannot be completed (no initial state, or memory short for the agent or the
// transition) ends the command at once, without RunCommand; a transition whose action could not
// be allocated still ends the command at the agent's valuation, without RunCommand.
//
// Ownership: the command engine owns the command; the command owns its agent and its list of
// acquired objects.
class VORIMMZEPGENCMD_API VORImmSimpleCommand : public VORStateCommand {
 public:
  // argument is kept and never read; behavior goes to the agent only (the state command base gets
  // the behaviour word 0).
  VORImmSimpleCommand(void* argument, const VORString& name, VORDialogBehavior behavior,
                      VORCommandMode mode);
  ~VORImmSimpleCommand() override;

  // The action of the command's one transition. Collects the agent's objects into the acquired
  // list and calls RunCommand when every one of them is a descriptor or a tree node. Always 1.
  VORBoolean ActionCommand(void* data);

  // The hook of derived commands: GetAcquiredObjects() holds the objects of this action. The
  // result is not looked at. The class's own does nothing and gives S_OK.
  virtual HRESULT RunCommand();

  // index 0 or lower: "VORImmSimpleCommand"; higher: VORDialogAgent's answer for index - 1.
  const char* GetResourceFilename(int index) const override;

  // The objects acquired by the most recent action, in the agent's order; borrowed, valid until
  // the next action or the command's destruction; null before the first action.
  const VORListValVORBaseUnknown_var* GetAcquiredObjects() const { return AcquiredObjects; }

 protected:
  void BuildGraph() override;

  VORImmObjectDescAgent* ObjectAgent;             // owned; null until BuildGraph makes it
  void* CommandArgument;                          // kept for derived commands, never read here
  VORListValVORBaseUnknown_var* AcquiredObjects;  // owned; null until the first action
  VORDialogBehavior AgentBehavior;                // handed to the agent's constructor
};

// The factory registered under "VORImmSimpleCommand": a command of that name with the agent
// behaviour 0x800800 and mode 0, keeping argument; null when it cannot be allocated. The command
// engine owns the result.
extern "C" VORIMMZEPGENCMD_API VORBaseUnknown* fctCreateVORImmSimpleCommand(void* argument);

#endif
