/*
 * Builds and runs a dialog as a graph of states, transitions, conditions and actions.
 * EnsureGraphBuilt runs BuildGraph once; EnterInitialState then makes the initial state current
 * and feeds its agents from the editor's selection. Later picks go through OfferPick to the
 * current state's agents. EvaluateTransitions fires at most one transition a call, and
 * vor_engine::SettleDialog repeats it while transitions fire, up to a limit. The command owns the
 * pieces it made, while agents are only linked to, by lists kept on both sides.
 */
#include "VORStateCommand.h"

#include <cstdio>
#include <string>
#include <vector>

#include "VORBaseUnknown_var.h"
#include "VORCSO.h"
#include "VORDialogAction.h"
#include "VORDialogCondition.h"
#include "VORDialogInternal.h"
#include "VORDialogState.h"
#include "VORDialogTransition.h"
#include "VOREventStream.h"
#include "VORFrmEditor.h"
#include "VORMetaClass.h"
#include "VORPathElement.h"
#include "VORPathElementAgent.h"
#include "VORSO.h"
#include "VORValueMemory.h"

namespace {

template <class T>
void ReleaseAll(vor_internal::ValueVector<T*>& owned) {
  vor_internal::ValueVector<T*> items;
  // The list is emptied before the first Release, so code reached from a piece's destructor finds
  // no released piece in it.
  items.swap(owned);
  for (T* item : items) item->Release();
}

// Does not look at transitions: when the selection valuates an agent here, the next round of
// SettleDialog acts on it.
void Enter(VORStateCommand* command, VORDialogState* state) {
  VORStateCommand::StateData* st = command->GetStateData();
  st->current = state;
  VORCommand::EngineData* d = command->GetEngineData();
  vor_engine::Report(VORHostEvent_StateEntered, d->id, d->name.ConvertToChar(),
                     state->GetName().ConvertToChar());
  vor_engine::AcquireSelection(command, state);
}

// A piece of the graph that the component allocator could not give: the command is told by a
// null result, the transcript by this line.
void ReportNotAllocated(VORStateCommand* command, const char* piece) {
  VORCommand::EngineData* d = command->GetEngineData();
  if (!d) return;
  char detail[64];  // no allocation on the way to say that one failed
  // snprintf cuts a longer text to 63 characters and the closing zero; the piece "state" gives
  // "out of memory: state not allocated".
  std::snprintf(detail, sizeof detail, "out of memory: %s not allocated", piece);
  vor_engine::Report(VORHostEvent_Report, d->id, d->name.ConvertToChar(), detail);
}

// A single path of the selection offered to agent as the engine does on entry.
VORPathElement* CheckFromSelection(VORPathElementAgent* agent, VORPathElement* path) {
  VORBaseUnknown_var hold(path);
  VORPathElement* accepted = agent->CheckPath(path, 1);
  vor_engine::ReportForAgent(accepted ? VORHostEvent_PathAccepted : VORHostEvent_PathRefused,
                             agent);
  return accepted;
}

}  // namespace

// Feeds the selection to those agents of state that are path agents, are not yet valuated, ask for
// it by their behaviour and are clients of this command's selection. An agent that misses one of
// the four is left as it is.
void vor_engine::AcquireSelection(VORStateCommand* command, VORDialogState* state) {
  VORFrmEditor* editor = command->GetEditor();
  VORCSO* cso = editor ? editor->GetCSO() : nullptr;
  if (!cso || !state) return;
  vor_internal::ValueVector<VORDialogAgent*> agents = state->GetData()->agents;
  for (VORDialogAgent* agent : agents) {
    // The list can shrink while agents check paths; only agents still attached are fed.
    if (!Contains(state->GetData()->agents, agent)) continue;
    VORDialogAgent::DialogData* dd = agent->GetDialogData();
    if (!dd->pathAgent || dd->outputSet) continue;
    if (!(dd->behavior & VORDlgAcquireSelectionOnEntry)) continue;
    if (!Contains(command->GetStateData()->csoClients, agent)) continue;
    // The cast rests on pathAgent, which the VORPathElementAgent constructor sets.
    VORPathElementAgent* pa = static_cast<VORPathElementAgent*>(agent);
    const int n = cso->GetSize();
    if (dd->behavior & VORDlgMultiAcquisition) {
      // Every acceptable path at once, as a set; none acceptable leaves the agent waiting.
      VORSO* set = new VORSO;
      if (!set) continue;
      // Positions in the selection start at 1, unlike those of states and transitions: three paths
      // are read at 1, 2 and 3.
      for (int i = 1; i <= n; ++i) {
        VORPathElement* path = cso->GetElement(i);
        if (!path) continue;
        if (VORPathElement* accepted = CheckFromSelection(pa, path)) set->AddElement(accepted);
      }
      if (set->GetSize() > 0) pa->ValuateWithSet(set);
      // Drops the reference that came with new. ValuateWithSet took one for the agent, so a filled
      // set lives on there and an empty one ends here.
      set->Release();
    } else {
      for (int i = 1; i <= n; ++i) {
        VORPathElement* path = cso->GetElement(i);
        if (!path) continue;
        if (VORPathElement* accepted = CheckFromSelection(pa, path)) {
          // The value is null when the accepted path has neither an object of an element type nor
          // a leaf; the agent is then valuated without one.
          if (VORBaseUnknown* value = ElementValueOf(pa, accepted))
            pa->ValuateWithValue(value);
          else
            pa->Accept();
          break;
        }
      }
    }
  }
}

// The announcement tells the engine that this agent is a command it starts, with its own mode.
VORStateCommand::VORStateCommand(const VORString& name, VORCommandMode mode)
    : VORDialogAgent(vor_engine::AnnounceStateCommand(name, mode, vor_engine::StateCommandDriver()),
                     0),
      _state(vor_internal::NewValue<StateData>("VORStateCommand")) {}

VORStateCommand::VORStateCommand(const VORString& name, VORDialogBehavior behavior,
                                 VORCommandMode mode)
    : VORDialogAgent(vor_engine::AnnounceStateCommand(name, mode, vor_engine::StateCommandDriver()),
                     behavior),
      _state(vor_internal::NewValue<StateData>("VORStateCommand")) {}

VORStateCommand::~VORStateCommand() {
  StateData* st = _state;
  st->current = nullptr;
  st->initial = nullptr;
  // Agents may outlive the command: they forget it and its states before these go.
  for (VORDialogAgent* agent : st->csoClients)
    if (VORDialogAgent::DialogData* d = agent->GetDialogData())
      vor_engine::EraseValue(d->csoOwners, this);
  st->csoClients.clear();
  // Transitions go first, since they point to the other three kinds without holding references.
  // The states' destructors take them off the lists of their agents.
  ReleaseAll(st->transitions);
  ReleaseAll(st->actions);
  ReleaseAll(st->conditions);
  ReleaseAll(st->states);
  // From here GetStateData gives null, which ~VORDialogAgent tests before it touches a command's
  // client list.
  _state = nullptr;
  vor_internal::DeleteValue(st);
}

VOR_DEFINE_META_CLASS(VORStateCommand, VORDialogAgent::MetaObject(), "VORNull", "VORHost")

VORDialogState* VORStateCommand::GetInitialState(const VORString& name) {
  // A later call gives the first initial state back and ignores its own name. After a failed
  // allocation initial stays null, so the next call tries again.
  if (_state->initial) return _state->initial;
  VORDialogState* state = AddDialogState(name);
  _state->initial = state;
  return state;
}

VORDialogState* VORStateCommand::AddDialogState(const VORString& name) {
  VORDialogState* state = new VORDialogState(name);
  if (!state) {
    ReportNotAllocated(this, "state");
    return nullptr;
  }
  // Through this pointer vor_engine::OwnerOf gets from a valuated agent to the command whose
  // evaluation falls due.
  state->GetData()->owner = this;
  _state->states.push_back(state);
  return state;
}

VORDialogTransition* VORStateCommand::AddTransition(VORDialogState* source, VORDialogState* target,
                                                    VORDialogCondition* condition,
                                                    VORDialogAction* action) {
  // Only this command's own pieces: a transition must never outlive what it points to.
  StateData* st = _state;
  if (!source || !condition || !vor_engine::Contains(st->states, source)) return nullptr;
  if (target && !vor_engine::Contains(st->states, target)) return nullptr;
  if (!vor_engine::Contains(st->conditions, condition)) return nullptr;
  if (action && !vor_engine::Contains(st->actions, action)) return nullptr;
  VORDialogTransition* transition = new VORDialogTransition(source, target, condition, action);
  if (!transition) {
    ReportNotAllocated(this, "transition");
    return nullptr;
  }
  // The order of adding is the priority: when several conditions hold in one state, the transition
  // added first fires.
  st->transitions.push_back(transition);
  return transition;
}

VORDialogCondition* VORStateCommand::IsOutputSetCondition(VORDialogAgent* agent) {
  if (!agent || vor_engine::FindAlive(agent) != agent || !agent->GetDialogData()) return nullptr;
  // The constructor enters the condition in the agent's list. Each call makes a new condition,
  // even for an agent that already has one.
  VORDialogCondition* condition = new VORDialogCondition(agent);
  if (!condition) {
    ReportNotAllocated(this, "condition");
    return nullptr;
  }
  _state->conditions.push_back(condition);
  return condition;
}

VORDialogAction* VORStateCommand::Action(VORCommandMethod method, VORCommandMethod undo,
                                         VORCommandMethod redo, void* data) {
  // AddTransition takes a null action, so a transition given this result fires without running
  // anything.
  if (!method) return nullptr;
  VORDialogAction* action = new VORDialogAction(method, undo, redo, data);
  if (!action) {
    ReportNotAllocated(this, "action");
    return nullptr;
  }
  _state->actions.push_back(action);
  return action;
}

void VORStateCommand::AddCSOClient(VORDialogAgent* agent) {
  if (!agent || vor_engine::FindAlive(agent) != agent || !agent->GetDialogData()) return;
  if (vor_engine::Contains(_state->csoClients, agent)) return;
  _state->csoClients.push_back(agent);
  // Lets OwnerOf find a command for an agent attached to no state, and lets the agent's destructor
  // take itself off csoClients.
  agent->GetDialogData()->csoOwners.push_back(this);
}

VORDialogState* VORStateCommand::GetCurrentState() const {
  return _state->current;
}

int VORStateCommand::IsGraphBuilt() const {
  return _state->graphBuilt ? 1 : 0;
}

int VORStateCommand::GetStateCount() const {
  return static_cast<int>(_state->states.size());
}

VORDialogState* VORStateCommand::GetState(int position) const {
  if (position < 0 || position >= GetStateCount()) return nullptr;
  return _state->states[static_cast<size_t>(position)];
}

int VORStateCommand::GetTransitionCount() const {
  return static_cast<int>(_state->transitions.size());
}

VORDialogTransition* VORStateCommand::GetTransition(int position) const {
  if (position < 0 || position >= GetTransitionCount()) return nullptr;
  return _state->transitions[static_cast<size_t>(position)];
}

// Asks the agents in the order OfferPick does and gives the first that accepts. It calls CheckPath
// rather than OfferPath, so nothing is valuated and no acceptance or refusal is reported.
VORDialogAgent* VORStateCommand::Preselect(VORPathElement* path) const {
  if (!path || !_state->current || IsDestructionRequested()) return nullptr;
  // A copy: an agent's CheckPath must not change the graph, but the loop does not rely on it.
  vor_internal::ValueVector<VORDialogAgent*> agents = _state->current->GetData()->agents;
  for (VORDialogAgent* agent : agents) {
    VORDialogAgent::DialogData* d = agent->GetDialogData();
    if (!d->pathAgent || d->outputSet) continue;
    if (static_cast<VORPathElementAgent*>(agent)->CheckPath(path, VORPathFlagPreselection))
      return agent;
  }
  return nullptr;
}

const char* VORStateCommand::GetResourceFilename(int index) const {
  return index <= 0 ? ClassName() : VORDialogAgent::GetResourceFilename(index - 1);
}

void VORStateCommand::EnsureGraphBuilt() {
  if (_state->graphBuilt) return;
  // Set before BuildGraph runs, so a call that comes back here from inside it returns at once
  // instead of building twice.
  _state->graphBuilt = true;
  VORStateCommand*& building = vor_engine::GraphInConstruction();
  // Saved and put back, because one graph may be built inside another: if A's BuildGraph leads to
  // B's, the value goes A, B, A, and ReportForAgent names the right command for an agent without
  // an owner.
  VORStateCommand* outer = building;
  building = this;
  BuildGraph();
  building = outer;
}

void VORStateCommand::EnterInitialState() {
  if (!_state->initial || IsDestructionRequested()) return;
  Enter(this, _state->initial);
  // The selection may already have valuated an agent on entry, so its transition fires now rather
  // than after the next pick.
  vor_engine::SettleDialog(this);
}

int VORStateCommand::OfferPick(VORPathElement* path) {
  StateData* st = _state;
  if (!path || !st->current || IsDestructionRequested()) return 0;
  VORDialogState* state = st->current;
  vor_internal::ValueVector<VORDialogAgent*> agents = state->GetData()->agents;
  // The first listening path agent that accepts the pick takes it; agents already valuated
  // wait for the transition and take no more.
  for (VORDialogAgent* agent : agents) {
    // An agent's check can move the dialog on or detach agents. The copied list is then out of
    // date, and the pick goes no further.
    if (st->current != state || !vor_engine::Contains(state->GetData()->agents, agent)) break;
    VORDialogAgent::DialogData* d = agent->GetDialogData();
    if (!d->pathAgent || d->outputSet) continue;
    // Acceptance only marks the evaluation as due; DialogDriver::OfferPick settles the dialog once
    // this has returned 1.
    if (static_cast<VORPathElementAgent*>(agent)->OfferPath(path, 0)) return 1;
  }
  return 0;
}

// Gives 1 when a transition fired and 0 when none could. The steps of a firing are ordered:
// report, action, reset of the source's agents, then the new state or the end.
int VORStateCommand::EvaluateTransitions() {
  StateData* st = _state;
  if (!st || !st->current) return 0;
  VORDialogState* source = st->current;
  for (size_t i = 0; i < st->transitions.size(); ++i) {
    VORDialogTransition* t = st->transitions[i];
    if (t->GetSource() != source) continue;
    VORDialogCondition* condition = t->GetCondition();
    if (!condition || !condition->Holds()) continue;

    VORDialogState* target = t->GetTarget();
    if (VOREventStream::HasListeners()) {
      vor_internal::ValueString detail =
          vor_internal::ValueString(source->GetName().ConvertToChar()) + " -> " +
          (target ? target->GetName().ConvertToChar() : "(end)");
      VORCommand::EngineData* d = GetEngineData();
      vor_engine::Report(VORHostEvent_TransitionFired, d->id, d->name.ConvertToChar(),
                         detail.c_str());
    }
    if (VORDialogAction* action = t->GetAction()) action->Run(this);
    // The action has read the agents' values; the source state starts afresh next time.
    vor_internal::ValueVector<VORDialogAgent*> agents = source->GetData()->agents;
    // The reset comes before Enter: an agent attached to both states would otherwise still count
    // as valuated, and AcquireSelection would skip it. The check leaves out agents that a reset
    // has detached meanwhile.
    for (VORDialogAgent* agent : agents)
      if (vor_engine::Contains(source->GetData()->agents, agent)) agent->InitializeAcquisition();
    // Tested before target, so a command whose action asked for its destruction enters no further
    // state.
    if (IsDestructionRequested()) {
      st->current = nullptr;  // the action ended the command
    } else if (target) {
      Enter(this, target);
    } else if (GetRepeatMode() == ModeOn && st->initial) {
      // For a graph A -> B -> (end), ModeOn leads from B back to A, whose agents may take the
      // selection again.
      Enter(this, st->initial);
    } else {
      // With no current state, OfferPick, Preselect and EvaluateTransitions do nothing while the
      // destruction is pending.
      st->current = nullptr;
      RequestDelayedDestruction();
    }
    // The rest of the list belongs to the state just left, so SettleDialog starts a new call for
    // the next firing.
    return 1;
  }
  return 0;
}

// A command that does not override this and adds no initial state elsewhere enters none, and picks
// offered to it give 0.
void VORStateCommand::BuildGraph() {}
