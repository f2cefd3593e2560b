#ifndef TestCommands_h
#define TestCommands_h

// Commands defined by the tests, shaped like the library's: a plain command, a one-state
// acquisition command that deletes its agent in its destructor, and a command that ends at once
// and releases its agent with delayed destruction.

#include <map>
#include <string>

#include "EngineTestSupport.h"
#include "VORCommand.h"
#include "VORCommandDeletion.h"
#include "VORDialogAgent.h"
#include "VORDialogState.h"
#include "VORFrmEditor.h"
#include "VORPathElementAgent.h"
#include "VORSO.h"
#include "VORStateCommand.h"

struct Tally {
  int activated = 0;
  int cancelled = 0;
  int destroyed = 0;
};
inline std::map<std::string, Tally>& Tallies() {
  static std::map<std::string, Tally> t;
  return t;
}

class CountingCommand : public VORCommand {
 public:
  CountingCommand(const char* name, VORCommandMode mode) : VORCommand(name, mode), _name(name) {}
  ~CountingCommand() override { ++Tallies()[_name].destroyed; }
  VORStatusChangeRC Activate(VORCommand*, VORNotification*) override {
    ++Tallies()[_name].activated;
    return VORStatusChangeRCCompleted;
  }
  VORStatusChangeRC Cancel(VORCommand* client, VORNotification* n) override {
    ++Tallies()[_name].cancelled;
    return VORCommand::Cancel(client, n);
  }

 private:
  std::string _name;
};

// What the acquisition command's action saw.
struct Acquired {
  int runs = 0;
  VORBaseUnknown* value = nullptr;  // borrowed, compared only
  int setSize = -1;                 // -1: no set
  std::vector<VORPathElement*> set;
};
inline Acquired& LastAcquired() {
  static Acquired a;
  return a;
}

class PickCommand : public VORStateCommand {
 public:
  explicit PickCommand(VORDialogBehavior agentBehavior = 0, bool fedFromSelection = false,
                       VORCommandMode mode = VORCommandModeExclusive)
      : VORStateCommand("PickCommand", mode), _behavior(agentBehavior), _fed(fedFromSelection) {}
  ~PickCommand() override {
    // As the library's simple command does: the agent goes before the state command's base.
    if (agent) VORCommandDeletion(agent);
    agent = nullptr;
  }
  VORBoolean Run(void*) {
    Acquired& a = LastAcquired();
    ++a.runs;
    a.value = agent ? agent->GetElementValue() : nullptr;
    VORSO* set = agent ? agent->GetListOfValues() : nullptr;
    a.setSize = set ? set->GetSize() : -1;
    a.set.clear();
    for (int i = 0; set && i < set->GetSize(); ++i) a.set.push_back((*set)[i]);
    return VORTrue;
  }
  VORPathElementAgent* agent = nullptr;

 protected:
  void BuildGraph() override {
    VORDialogState* state = GetInitialState("InitialState");
    if (!state) return;
    agent = new VORPathElementAgent("Picked", PickableName(), _behavior);
    if (!agent) return;
    if (_fed) AddCSOClient(agent);
    state->AttachAgent(agent);
    AddTransition(state, nullptr, IsOutputSetCondition(agent),
                  Action(static_cast<VORCommandMethod>(&PickCommand::Run)));
  }

 private:
  VORDialogBehavior _behavior;
  bool _fed;
};

// Ends the first time its state is entered, like the sign-on command; on activation it can
// put another default command in place of itself.
class EndsAtOnceCommand : public VORStateCommand {
 public:
  EndsAtOnceCommand() : VORStateCommand("EndsAtOnce", VORCommandModeExclusive) {}
  ~EndsAtOnceCommand() override {
    ++Tallies()["EndsAtOnce"].destroyed;
    if (_agent) _agent->RequestDelayedDestruction();
    _agent = nullptr;
  }
  VORStatusChangeRC Activate(VORCommand*, VORNotification*) override {
    ++Tallies()["EndsAtOnce"].activated;
    VORFrmEditor* editor = GetEditor();
    if (editor && !NextDefault().empty()) editor->SetDefaultCommand(NextDefault().c_str());
    return VORStatusChangeRCCompleted;
  }
  static std::string& NextDefault() {
    static std::string s;
    return s;
  }

 protected:
  void BuildGraph() override {
    VORDialogState* state = GetInitialState("InitialState");
    if (!state) return;
    _agent = new VORDialogAgent;
    if (!_agent) return;
    _agent->Accept(nullptr, 0);
    state->AttachAgent(_agent);
    AddTransition(state, nullptr, IsOutputSetCondition(_agent), nullptr);
  }

 private:
  VORDialogAgent* _agent = nullptr;
};

#endif
