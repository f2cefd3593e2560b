/*
 * Answers whether an agent is valuated by asking it anew on each call, and registers with the
 * agent so that the agent's destructor can clear the pointer held here.
 */
#include "VORDialogCondition.h"

#include "VORDialogAgent.h"
#include "VORDialogInternal.h"

VORDialogCondition::VORDialogCondition(VORDialogAgent* agent) : _agent(agent) {
  if (_agent && _agent->GetDialogData()) _agent->GetDialogData()->conditions.push_back(this);
}

VORDialogCondition::~VORDialogCondition() {
  if (_agent && _agent->GetDialogData())
    vor_engine::EraseValue(_agent->GetDialogData()->conditions, this);
  _agent = nullptr;
}

int VORDialogCondition::Holds() const {
  return _agent && _agent->IsOutputSet() ? 1 : 0;
}

VORDialogAgent* VORDialogCondition::GetAgent() const {
  return _agent;
}

void VORDialogCondition::ForgetAgent() {
  _agent = nullptr;
}
