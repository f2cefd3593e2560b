#ifndef VORImmCmdBase_h
#define VORImmCmdBase_h

#include "VORCommand.h"
#include "VORCommandMode.h"
#include "VORImmZEPGenCmdExport.h"
#include "VORListPtrVORBaseUnknown.h"
#include "VORListPtrVORPathElement.h"
#include "VORString.h"
#include "VORTypes.h"

class VORCSO;
class VORNotification;

// The base of commands that work on the current editor's selection (a shared command, mode 3).
//
// Built, it subscribes to the change event of the current editor's selection, saves the editor's
// default command (also into the module-wide saved default command that the sign-on command
// reads) and, when the command holding the focus is "Select" or "VORImmCmdSSOLogin", starts a
// sign-on command. At the first selection change it withdraws its subscription and hands the
// selection over: CreatePanel, then RunCommand with the leaves' implementation objects, then
// RunCommandWithPaths with the paths. Cancel and destruction put the saved default command back.
//
// Ownership: the command engine owns the command; it ends itself with RequestDelayedDestruction.
// A subscription still open at destruction is ended by the host's subscriber base, so no
// notification reaches a destroyed command.
class VORIMMZEPGENCMD_API VORImmCmdBase : public VORCommand {
 public:
  explicit VORImmCmdBase(const VORString& name);
  ~VORImmCmdBase() override;

  // Puts the saved default command back, asks for delayed destruction; always 0.
  VORStatusChangeRC Cancel(VORCommand* client, VORNotification* notification) override;

 protected:
  // Called once, before the lists exist, when the selection is not empty; a negative result
  // abandons the hand-over. The class's own gives S_OK.
  virtual HRESULT CreatePanel();
  // The lists are borrowed for the call (null for an empty selection); every entry holds a
  // reference that the base releases after both hooks have returned: AddRef what you keep.
  // The class's own give E_FAIL.
  virtual HRESULT RunCommand(VORListPtrVORBaseUnknown* objects);
  virtual HRESULT RunCommandWithPaths(VORListPtrVORPathElement* paths);
  // The selection-change callback; an override that does not call this one keeps receiving every
  // change.
  virtual void OnSelection(const char* event, void* publisher, VORNotification* notification,
                           void* clientData, int callbackId);
  // The handler for the closing of a derived command's panel: asks for delayed destruction.
  virtual void OnPanelClose(VORCommand* command, VORNotification* notification, void* clientData);

 private:
  void ActivateCSOCallback();
  // flag 0 withdraws the open subscription before forgetting it; any other value only forgets it.
  void CleanCSOCallback(unsigned char flag);

  VORCSO* CSOPublisher;             // borrowed; null when no subscription is open
  VORString InitialDefaultCommand;  // the null string when there was none
  int CSOCallbackId;                // 0 when there is none
};

#endif
