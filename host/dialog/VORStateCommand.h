#ifndef VORStateCommand_h
#define VORStateCommand_h

// The dialog layer: state commands, dialog agents and path agents, states, conditions, actions and
// transitions, and the driver through which the command engine builds, enters and settles them.

#include "VORCommand.h"
#include "VORDialogAgent.h"
#include "VORHostExport.h"
#include "VORMetaClass.h"

class VORDialogAction;
class VORDialogCondition;
class VORDialogState;
class VORDialogTransition;
class VORPathElement;

// A command run by a dialog: states, agents listening in them, and transitions between states.
//
// The engine calls BuildGraph once, before the command's first activation, then enters the
// initial state: agents fed from the selection with VORDlgAcquireSelectionOnEntry get the
// selection's paths, then the transitions of the state are evaluated. Each pick offered to the
// command goes to the path agents of the current state in the order they were attached, skipping
// agents already valuated; the first that accepts takes it. Whenever an agent becomes valuated
// the transitions of the current state are evaluated again, in the order they were added. The
// first whose condition holds fires: its action runs, the agents of the source state are reset
// (InitializeAcquisition), and the command enters the target state or, with a null target, ends
// (delayed destruction), unless repeat mode is on, in which case it enters the initial state
// again. An action that ends the command itself stops the dialog there. Entering a state can fire
// its transitions at once (a selection-fed agent, an agent valuated in BuildGraph); a dialog that
// fires more than 1000 times in a row is stopped and reported as a host fault. A state command
// without an initial state stays alive, idle, until it is cancelled.
//
// Destruction order: a state command destroyed before its agents makes them forget its states,
// conditions and selection; an agent destroyed first detaches itself. Either order is safe.
//
// The state command owns its states, conditions, actions and transitions and destroys them in
// its destructor; it does not own agents (whoever made them destroys them, before or after).
class VORHOST_API VORStateCommand : public VORDialogAgent {
 public:
  VORStateCommand(const VORString& name, VORCommandMode mode);
  VORStateCommand(const VORString& name, VORDialogBehavior behavior, VORCommandMode mode);
  ~VORStateCommand() override;

  VOR_DECLARE_META_CLASS();

  // The initial state, made on the first call with this name (later calls give the same state,
  // whatever name they pass); borrowed; null when it cannot be allocated.
  virtual VORDialogState* GetInitialState(const VORString& name);
  // Another state, borrowed; null when it cannot be allocated.
  virtual VORDialogState* AddDialogState(const VORString& name);
  // A transition from source to target (null: end), borrowed; null when source or condition is
  // null, when a state, the condition or the action is not this command's own, or it cannot be
  // allocated. The command keeps it.
  virtual VORDialogTransition* AddTransition(VORDialogState* source, VORDialogState* target,
                                             VORDialogCondition* condition,
                                             VORDialogAction* action);
  // A condition that holds once agent is valuated; borrowed; null for a null or dead agent or
  // when it cannot be allocated.
  VORDialogCondition* IsOutputSetCondition(VORDialogAgent* agent);
  // An action running method (on this command) with data; borrowed; null for a null method or
  // when it cannot be allocated. undo and redo are kept, not run by the reference host.
  VORDialogAction* Action(VORCommandMethod method, VORCommandMethod undo = nullptr,
                          VORCommandMethod redo = nullptr, void* data = nullptr);
  // The agent is fed from the editor's selection (see VORDlgAcquireSelectionOnEntry). Null is
  // ignored; adding twice counts once.
  void AddCSOClient(VORDialogAgent* agent);

  // State of the dialog, borrowed: the current state (null before the first entry or after the
  // end).
  VORDialogState* GetCurrentState() const;
  int IsGraphBuilt() const;
  // The graph, for tools that show it: states in the order they were made (the initial state
  // among them), transitions in the order they were added; borrowed, null out of range.
  int GetStateCount() const;
  VORDialogState* GetState(int position) const;
  int GetTransitionCount() const;
  VORDialogTransition* GetTransition(int position) const;
  // Asks the current state's unvaluated path agents, in pick order, whether they would take path
  // (CheckPath with VORPathFlagPreselection): nothing is valuated or reported. The first that
  // would is returned, borrowed; null when none would.
  VORDialogAgent* Preselect(VORPathElement* path) const;
  // index 0 (or lower): "VORStateCommand"; higher: VORDialogAgent's answer for index - 1.
  const char* GetResourceFilename(int index) const override;

  // The engine's entry points (host-internal; public for the engine and the test kit).
  void EnsureGraphBuilt();  // calls BuildGraph once
  void EnterInitialState();
  // Offers a pick to the agents of the current state; 1 when one accepted it.
  int OfferPick(VORPathElement* path);
  // Evaluates the current state's transitions; fires at most one. 1 when one fired.
  int EvaluateTransitions();

  struct StateData;  // host-internal
  StateData* GetStateData() const { return _state; }

 protected:
  // Called once by the engine. The base builds nothing.
  virtual void BuildGraph();

 private:
  StateData* _state;
};

#endif
