// A module whose commands and agent live in its own code, so that the engine's clean-up before an
// unload can be watched: a state command with an agent, and a shared command.

#include "VORCommand.h"
#include "VORCommandDeletion.h"
#include "VORDialogAgent.h"
#include "VORDialogState.h"
#include "VORFillDictionary.h"
#include "VORStateCommand.h"

namespace {

class ModuleAgent : public VORDialogAgent {
 public:
  ModuleAgent() : VORDialogAgent(VORString("ModuleAgent")) {}
};

class ModuleStateCommand : public VORStateCommand {
 public:
  ModuleStateCommand() : VORStateCommand("ModuleStateCommand", VORCommandModeExclusive) {}
  ~ModuleStateCommand() override {
    if (_agent) VORCommandDeletion(_agent);
  }

 protected:
  void BuildGraph() override {
    VORDialogState* state = GetInitialState("InitialState");
    if (!state) return;
    _agent = new ModuleAgent;
    if (!_agent) return;
    state->AttachAgent(_agent);
    AddTransition(state, nullptr, IsOutputSetCondition(_agent), nullptr);
  }

 private:
  ModuleAgent* _agent = nullptr;
};

class ModuleSharedCommand : public VORCommand {
 public:
  ModuleSharedCommand() : VORCommand("ModuleSharedCommand", VORCommandModeShared) {}
};

VORBaseUnknown* CreateState(void*) { return new ModuleStateCommand; }
VORBaseUnknown* CreateShared(void*) { return new ModuleSharedCommand; }

VORFillDictionary stateEntry("ModuleStateCommand", CreateState);
VORFillDictionary sharedEntry("ModuleSharedCommand", CreateShared);

}  // namespace
