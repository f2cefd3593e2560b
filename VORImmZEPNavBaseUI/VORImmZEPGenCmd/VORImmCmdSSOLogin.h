#ifndef VORImmCmdSSOLogin_h
#define VORImmCmdSSOLogin_h

#include "VORBaseUnknown.h"
#include "VORCommandMode.h"
#include "VORImmZEPGenCmdExport.h"
#include "VORStateCommand.h"

class VORCommand;
class VORImmSSOLoginAgent;
class VORNotification;

// The sign-on command "VORImmCmdSSOLogin". It asks nothing of the user and checks no credential:
// when it becomes active and its editor's default command is the sign-on command itself, it puts
// back the default command that a VORImmCmdBase saved; its one state ends it at once.
// Local to the module; the host creates it by name, VORImmCmdBase builds it itself.
//
// Ownership: the command engine owns the command; the command owns its agent and releases it
// with the agent's RequestDelayedDestruction.
class VORImmCmdSSOLogin : public VORStateCommand {
 public:
  VORImmCmdSSOLogin();
  ~VORImmCmdSSOLogin() override;

  // Puts the saved default command back when the editor's default is the sign-on command; 0.
  VORStatusChangeRC Activate(VORCommand* client, VORNotification* notification) override;
  // Asks for delayed destruction; the editor's default command is left alone; 0.
  VORStatusChangeRC Cancel(VORCommand* client, VORNotification* notification) override;
  // index 0 or lower: "VORImmCmdSSOLogin"; higher: VORDialogAgent's answer for index - 1.
  const char* GetResourceFilename(int index) const override;

 protected:
  void BuildGraph() override;

 private:
  VORImmSSOLoginAgent* LoginAgent;  // owned; null until BuildGraph makes one
};

// The factory registered under "VORImmCmdSSOLogin"; the argument is not used. Null when the
// command cannot be allocated. The command engine owns the result.
extern "C" VORIMMZEPGENCMD_API VORBaseUnknown* fctCreateVORImmCmdSSOLogin(void* argument);

#endif
