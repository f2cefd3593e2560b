/*
 * Links a named state and its agents in both directions: the state lists the agent, and the
 * agent's data lists the state. Each destructor walks its own list and takes itself off the other
 * side, so either may go first.
 */
#include "VORDialogState.h"

#include <vector>

#include "VORDialogAgent.h"
#include "VORDialogInternal.h"
#include "VORValueMemory.h"

VORDialogState::VORDialogState(const VORString& name)
    : _d(vor_internal::NewValue<Data>("VORDialogState")) {
  _d->name = name;
}

VORDialogState::~VORDialogState() {
  vor_internal::ValueVector<VORDialogAgent*> agents = _d->agents;
  for (VORDialogAgent* agent : agents)
    if (VORDialogAgent::DialogData* d = agent->GetDialogData())
      vor_engine::EraseValue(d->states, this);
  vor_internal::DeleteValue(_d);
  _d = nullptr;
}

void VORDialogState::AttachAgent(VORDialogAgent* agent) {
  // Only live agents: the state must be able to trust every pointer it keeps.
  if (!agent || vor_engine::FindAlive(agent) != agent || !agent->GetDialogData()) return;
  if (vor_engine::Contains(_d->agents, agent)) return;
  _d->agents.push_back(agent);
  // Both lists must change together; without this entry the agent's destructor would leave its
  // pointer behind in the state.
  agent->GetDialogData()->states.push_back(this);
}

int VORDialogState::GetAgentCount() const {
  return static_cast<int>(_d->agents.size());
}

VORDialogAgent* VORDialogState::GetAgent(int position) const {
  if (position < 0 || position >= GetAgentCount()) return nullptr;
  return _d->agents[position];
}

const VORString& VORDialogState::GetName() const {
  return _d->name;
}
