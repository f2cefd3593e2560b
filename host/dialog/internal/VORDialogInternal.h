#ifndef VORDialogInternal_h
#define VORDialogInternal_h

// Host-internal: the dialog engine's private state of agents, states and state commands, and the
// driver through which the command engine runs them. Nothing here is part of the host's interface.

#include <vector>

#include "VORDialogAgent.h"
#include "VORDialogState.h"
#include "VOREngineInternal.h"
#include "VOREventStream.h"
#include "VORGuid.h"
#include "VORPathElementAgent.h"
#include "VORStateCommand.h"
#include "VORString.h"
#include "VORValueMemory.h"

class VORDialogAction;
class VORDialogCondition;
class VORDialogTransition;
class VORPathElement;
class VORSO;

struct VORDialogAgent::DialogData {
  VORString identifier;
  VORDialogBehavior behavior = 0;
  bool outputSet = false;
  VORDialogAgent::ModeOffOn repeat = VORDialogAgent::ModeOff;
  bool pathAgent = false;
  // Everything that refers to this agent, so that its destruction detaches it first.
  vor_internal::ValueVector<VORDialogState*> states;
  vor_internal::ValueVector<VORDialogCondition*> conditions;
  vor_internal::ValueVector<VORStateCommand*> csoOwners;
};

struct VORPathElementAgent::PathData {
  vor_internal::ValueVector<GUID> elementTypes;
  VORBaseUnknown* value = nullptr;  // one reference held
  VORSO* values = nullptr;          // one reference held
};

struct VORDialogState::Data {
  VORString name;
  vor_internal::ValueVector<VORDialogAgent*>
      agents;  // borrowed; agents detach themselves when destroyed
  VORStateCommand* owner = nullptr;
};

struct VORStateCommand::StateData {
  bool graphBuilt = false;
  bool evaluationDue = false;  // an agent was valuated since the last evaluation
  VORDialogState* initial = nullptr;
  VORDialogState* current = nullptr;
  // Owned, each holding the one reference it was built with.
  vor_internal::ValueVector<VORDialogState*> states;
  vor_internal::ValueVector<VORDialogCondition*> conditions;
  vor_internal::ValueVector<VORDialogAction*> actions;
  vor_internal::ValueVector<VORDialogTransition*> transitions;
  vor_internal::ValueVector<VORDialogAgent*> csoClients;  // borrowed
};

namespace vor_engine {

// The drivers the dialog layer announces its objects with.
const VORDialogDriver* AgentDriver();
const VORDialogDriver* StateCommandDriver();

// Runs the state command's dialog until no transition fires (bounded).
void SettleDialog(VORStateCommand* command);
// Selection-fed agents of the state get the editor's selection.
void AcquireSelection(VORStateCommand* command, VORDialogState* state);

// The value an accepted path gives agent: the object nearest the leaf that implements one of its
// element types, or the leaf when none does (a derived CheckPath may accept other paths); borrowed.
VORBaseUnknown* ElementValueOf(const VORPathElementAgent* agent, VORPathElement* path);
// Marks the state command an agent works for as due for an evaluation of its transitions.
void AgentValuated(VORDialogAgent* agent);

// The state command an agent works for (for event subjects), or null.
VORStateCommand* OwnerOf(VORDialogAgent* agent);
void ReportForAgent(VORHostEventKind kind, VORDialogAgent* agent);
// The state command whose BuildGraph is running, or null.
VORStateCommand*& GraphInConstruction();

}  // namespace vor_engine

#endif
