#ifndef VORDialogAgent_h
#define VORDialogAgent_h

#include <cstdint>

#include "VORCommand.h"
#include "VORHostExport.h"
#include "VORMetaClass.h"
#include "VORString.h"

class VORNotification;

// The behaviour word of a dialog agent: a set of the host's behaviour bits.
typedef uint64_t VORDialogBehavior;

// The agent takes the editor's selection when its state is entered: each path of the selection
// is offered to the agent (CheckPath with the flag 1) before the user picks anything; without
// VORDlgMultiAcquisition the first accepted path valuates it with one value and the rest are not
// offered. Needs a VORPathElementAgent that is a client of its state command's selection
// (VORStateCommand::AddCSOClient); the selection is that of the command's editor. An agent that
// is valuated already, or a selection with no acceptable path, leaves the agent as it is.
const VORDialogBehavior VORDlgAcquireSelectionOnEntry = 0x000800;
// The agent accepts several paths at once: on entry it is valuated with the set of every path of
// the selection that it accepted (GetListOfValues; also when only one was acceptable) instead of
// a single value. A pick still valuates it with a single value.
const VORDialogBehavior VORDlgMultiAcquisition = 0x800000;

// A dialog agent: an element of a state command's dialog that becomes valuated when the user (or
// the selection) gives it what it waits for. Agents are commands that the engine never starts;
// their state command or owner destroys them (VORCommandDeletion or RequestDelayedDestruction).
// An agent destroyed while states, conditions or its state command still refer to it is detached
// from them first; they never touch it afterwards.
class VORHOST_API VORDialogAgent : public VORCommand {
 public:
  enum ModeOffOn { ModeOff = 0, ModeOn = 1 };

  VORDialogAgent();
  explicit VORDialogAgent(const VORString& identifier, VORDialogBehavior behavior = 0);
  ~VORDialogAgent() override;

  VOR_DECLARE_META_CLASS();

  // Valuates the agent without a value. Both arguments are unused (null and 0). The transitions
  // of its state command are evaluated at once after a pick, otherwise at the next pump.
  virtual void Accept(VORNotification* notification = nullptr, int reserved = 0);
  // Forgets the valuation and any value.
  virtual void InitializeAcquisition();
  int IsOutputSet() const;

  // With ModeOn, a state command does not end on a transition without target but starts again at
  // its initial state. Agents ignore it. Off by default.
  void SetRepeatMode(ModeOffOn mode);
  ModeOffOn GetRepeatMode() const;

  const VORString& GetIdentifier() const;
  VORDialogBehavior GetBehavior() const;

  // index 0 (or lower): "VORDialogAgent"; higher: VORCommand's answer for index - 1.
  const char* GetResourceFilename(int index) const override;

  struct DialogData;  // host-internal
  DialogData* GetDialogData() const { return _dialog; }

 private:
  DialogData* _dialog;
};

#endif
