// The dialog engine's side of the command engine: how state commands are built, entered, offered
// picks and settled, reached by the command engine through VORDialogDriver only.
#include "VORDialogInternal.h"
#include "VORHost.h"

namespace {

// A graph whose conditions keep holding would fire forever; past this many firings in one
// settling the dialog engine stops and reports a fault rather than hang the host.
const int kMaxFirings = 1000;

VORStateCommand* AsStateCommand(VORCommand* command) {
  return static_cast<VORStateCommand*>(command);
}

bool StillAlive(VORCommand* command, long id) {
  return vor_engine::FindAlive(command) == command && command->GetEngineData()->id == id;
}

// Agents and state commands share one driver: the engine asks only what fits the object's kind.
class DialogDriver final : public VORDialogDriver {
 public:
  bool BuildGraph(VORCommand* command) const override {
    const long id = command->GetEngineData()->id;
    AsStateCommand(command)->EnsureGraphBuilt();
    return StillAlive(command, id);
  }
  void EnterInitialState(VORCommand* command) const override {
    AsStateCommand(command)->EnterInitialState();
  }
  bool EvaluationDue(VORCommand* command) const override {
    return AsStateCommand(command)->GetStateData()->evaluationDue;
  }
  void Settle(VORCommand* command) const override {
    VORStateCommand* sc = AsStateCommand(command);
    vor_engine::SettleDialog(sc);
    if (vor_engine::FindAlive(sc) == sc) sc->GetStateData()->evaluationDue = false;
  }
  int OfferPick(VORCommand* command, VORPathElement* path) const override {
    VORStateCommand* sc = AsStateCommand(command);
    const int taken = sc->OfferPick(path);
    if (taken && vor_engine::FindAlive(sc) == sc) vor_engine::SettleDialog(sc);
    return taken;
  }
  VORCommand* OwnerOf(VORCommand* agent) const override {
    return vor_engine::OwnerOf(static_cast<VORDialogAgent*>(agent));
  }
};

const DialogDriver kDriver;

}  // namespace

namespace vor_engine {

const VORDialogDriver* AgentDriver() {
  return &kDriver;
}

const VORDialogDriver* StateCommandDriver() {
  return &kDriver;
}

VORStateCommand* OwnerOf(VORDialogAgent* agent) {
  VORDialogAgent::DialogData* d = agent ? agent->GetDialogData() : nullptr;
  if (!d) return nullptr;
  for (VORDialogState* state : d->states)
    if (state->GetData()->owner) return state->GetData()->owner;
  if (!d->csoOwners.empty()) return d->csoOwners.front();
  return nullptr;
}

VORStateCommand*& GraphInConstruction() {
  static VORStateCommand* building = nullptr;
  return building;
}

void ReportForAgent(VORHostEventKind kind, VORDialogAgent* agent) {
  if (!VOREventStream::HasListeners() || !agent) return;
  // An agent valuated before it is attached (the sign-on command's) reports under the command
  // whose graph is being built.
  VORStateCommand* owner = OwnerOf(agent);
  if (!owner) owner = GraphInConstruction();
  VORCommand::EngineData* d = owner ? owner->GetEngineData() : agent->GetEngineData();
  Report(kind, d->id, d->name.ConvertToChar(), agent->GetIdentifier().ConvertToChar());
}

void AgentValuated(VORDialogAgent* agent) {
  ReportForAgent(VORHostEvent_AgentValuated, agent);
  if (VORStateCommand* owner = OwnerOf(agent)) {
    owner->GetStateData()->evaluationDue = true;
    EvaluationBecameDue(owner);
  }
}

void SettleDialog(VORStateCommand* command) {
  // Each firing can enter a state whose selection-fed agents valuate at once.
  const long id = command->GetEngineData()->id;
  for (int i = 0; i < kMaxFirings; ++i) {
    if (!StillAlive(command, id)) return;
    command->GetStateData()->evaluationDue = false;
    if (command->IsDestructionRequested() || !command->EvaluateTransitions()) return;
  }
  if (StillAlive(command, id)) command->GetStateData()->evaluationDue = false;
  VORHost::ReportFault("dialog engine: the transitions of a state command keep firing");
}

}  // namespace vor_engine
