/*
 * Keeps one flag telling whether the agent is valuated, and the lists of states, conditions and
 * state commands that point to it. Accept raises the flag and tells the engine, which marks the
 * owning state command for evaluation; InitializeAcquisition lowers it so that the agent waits
 * anew. Those other classes fill the lists, and the destructor reads them to undo each link.
 */
#include "VORDialogAgent.h"

#include <vector>

#include "VORDialogCondition.h"
#include "VORDialogInternal.h"
#include "VORDialogState.h"
#include "VORMetaClass.h"
#include "VORStateCommand.h"
#include "VORValueMemory.h"

VORDialogAgent::VORDialogAgent() : VORDialogAgent(VORString(), 0) {}

// The announcement tells the engine, before VORCommand registers the object, that it is an agent
// it must never start.
VORDialogAgent::VORDialogAgent(const VORString& identifier, VORDialogBehavior behavior)
    : VORCommand(vor_engine::AnnounceAgent(identifier, vor_engine::AgentDriver())),
      _dialog(vor_internal::NewValue<DialogData>("VORDialogAgent")) {
  _dialog->identifier = identifier;
  _dialog->behavior = behavior;
}

VORDialogAgent::~VORDialogAgent() {
  // Detach from everything that still refers to the agent, so that nothing touches it later.
  DialogData* d = _dialog;
  vor_internal::ValueVector<VORDialogState*> states = d->states;
  for (VORDialogState* state : states) vor_engine::EraseValue(state->GetData()->agents, this);
  vor_internal::ValueVector<VORDialogCondition*> conditions = d->conditions;
  // The condition itself stays with its state command; without its agent, Holds gives 0 from now
  // on.
  for (VORDialogCondition* condition : conditions) condition->ForgetAgent();
  vor_internal::ValueVector<VORStateCommand*> owners = d->csoOwners;
  for (VORStateCommand* owner : owners)
    if (VORStateCommand::StateData* st = owner->GetStateData())
      vor_engine::EraseValue(st->csoClients, this);
  // Cleared before the data is deleted, so GetDialogData gives null for the rest of the
  // destruction.
  _dialog = nullptr;
  vor_internal::DeleteValue(d);
}

VOR_DEFINE_META_CLASS(VORDialogAgent, VORCommand::MetaObject(), "VORNull", "VORHost")

void VORDialogAgent::Accept(VORNotification*, int) {
  _dialog->outputSet = true;
  vor_engine::AgentValuated(this);
}

void VORDialogAgent::InitializeAcquisition() {
  _dialog->outputSet = false;
}

int VORDialogAgent::IsOutputSet() const {
  return _dialog->outputSet ? 1 : 0;
}

void VORDialogAgent::SetRepeatMode(ModeOffOn mode) {
  _dialog->repeat = mode == ModeOn ? ModeOn : ModeOff;
}

VORDialogAgent::ModeOffOn VORDialogAgent::GetRepeatMode() const {
  return _dialog->repeat;
}

const VORString& VORDialogAgent::GetIdentifier() const {
  return _dialog->identifier;
}

VORDialogBehavior VORDialogAgent::GetBehavior() const {
  return _dialog->behavior;
}

const char* VORDialogAgent::GetResourceFilename(int index) const {
  // Each class in the chain uses up one index: here 3 is passed to VORCommand as 2.
  return index <= 0 ? ClassName() : VORCommand::GetResourceFilename(index - 1);
}
