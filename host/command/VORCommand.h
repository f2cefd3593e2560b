#ifndef VORCommand_h
#define VORCommand_h

#include "VORCommandMode.h"
#include "VORHostExport.h"
#include "VORMetaClass.h"
#include "VORString.h"
#include "VORSubscriber.h"
#include "VORTypes.h"

class VORFrmEditor;
class VORNotification;
class VORCommand;

// An action method of a command: takes the action's data, returns a boolean (1 on success).
typedef VORBoolean (VORCommand::*VORCommandMethod)(void* data);

// A command of the host.
//
// Ownership: from its construction on, a command is owned by the command engine, which takes it
// over for the current editor (GetEditor gives that editor, or null when none was current). The
// engine starts it at its next pump, never inside another command's call, then activates and
// cancels it and finally destroys it. A command that wants to end calls RequestDelayedDestruction;
// nobody deletes a command with delete (use VORCommandDeletion to destroy one at once).
// Dialog agents are commands too, but the engine never starts them: their state command runs them.
// A command is built in the current editor (the engine makes a command's editor current while it
// calls into it, so a command built by another one lands in the same editor). Commands are
// deleted directly by the engine (never through Release): a reference taken on a command does
// not keep it alive. Commands are therefore always made with new, never on the stack.
class VORHOST_API VORCommand : public VORSubscriber {
 public:
  explicit VORCommand(const VORString& name, VORCommandMode mode = VORCommandModeExclusive);
  ~VORCommand() override;

  VOR_DECLARE_META_CLASS();

  // Called by the engine when the command takes the focus (exclusive) or starts (shared), once.
  // The engine passes null for both. The base does nothing.
  virtual VORStatusChangeRC Activate(VORCommand* client, VORNotification* notification);
  // Called by the engine when the command loses the focus to another exclusive command (client:
  // that command), when the user cancels it, or when its editor closes (client null). A command
  // that already asked for its destruction is not cancelled. The base asks for delayed
  // destruction; an override that does not keeps the command alive without the focus.
  virtual VORStatusChangeRC Cancel(VORCommand* client, VORNotification* notification);
  virtual VORString GetName() const;
  // The command is destroyed by the engine after the current host input has been handled
  // (at the end of the pump that is running, or of the next one). Asking again, or from inside
  // the command's own destructor, changes nothing.
  virtual void RequestDelayedDestruction();
  // The index-th resource base name up the class chain: index 0 (or lower) "VORCommand", higher
  // indexes null (nothing above).
  virtual const char* GetResourceFilename(int index) const;

  VORCommandMode GetMode() const;
  // The editor that took the command over, borrowed; null when there was none, or once it closed.
  VORFrmEditor* GetEditor() const;
  // A serial number given at construction, unique since the last VORHost::Reset (never 0).
  long GetCommandId() const;
  int IsDestructionRequested() const;

  struct EngineData;  // host-internal
  EngineData* GetEngineData() const { return _engine; }

 private:
  EngineData* _engine;
};

#endif
