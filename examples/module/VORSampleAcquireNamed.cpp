#include "VORSampleAcquireNamed.h"

#include <new>

#include "VORDialogAction.h"
#include "VORDialogCondition.h"
#include "VORDialogState.h"
#include "VORListValVORString.h"
#include "VORSampleNamedAgent.h"
#include "VORSampleReport.h"

namespace {

// The words of 'start VORSampleAcquireNamed WORD...', joined by one blank.
std::vector<std::string> Words(const char* text) {
  std::vector<std::string> words;
  std::string word;
  for (const char* c = text ? text : ""; ; ++c) {
    if (*c && *c != ' ') {
      word += *c;
      continue;
    }
    if (!word.empty()) words.push_back(word);
    word.clear();
    if (!*c) break;
  }
  return words;
}

}  // namespace

VORSampleAcquireNamed::VORSampleAcquireNamed(void* argument)
    : VORImmSimpleCommand(argument, VORString("VORSampleAcquireNamed"),
                          VORDlgMultiAcquisition | VORDlgAcquireSelectionOnEntry,
                          VORCommandModeExclusive),
      // The text is valid while the factory runs: the command copies it.
      _prefixes(Words(static_cast<const char*>(argument))) {}

VORSampleAcquireNamed::~VORSampleAcquireNamed() {}

void VORSampleAcquireNamed::BuildGraph() {
  // The graph of VORImmSimpleCommand::BuildGraph, with this module's agent in ObjectAgent, which
  // the library's action reads and its destructor ends. A graph that cannot be completed ends
  // the command at once, without RunCommand, as the library's does.
  VORDialogState* initialState = GetInitialState(VORString("InitialState"));
  if (!initialState) {
    RequestDelayedDestruction();
    return;
  }
  VORListValVORString supported;
  supported.Append(VORString("PLMCoreRepInstance"));
  ObjectAgent = new VORSampleNamedAgent(VORString("ImmersiveObject"), AgentBehavior, &supported,
                                        _prefixes);
  if (!ObjectAgent) {
    RequestDelayedDestruction();
    return;
  }
  AddCSOClient(ObjectAgent);
  initialState->AttachAgent(ObjectAgent);
  SetRepeatMode(VORDialogAgent::ModeOff);
  VORDialogAction* action =
      Action(static_cast<VORCommandMethod>(&VORImmSimpleCommand::ActionCommand), nullptr, nullptr,
             nullptr);
  if (!AddTransition(initialState, nullptr, IsOutputSetCondition(ObjectAgent), action))
    RequestDelayedDestruction();
}

HRESULT VORSampleAcquireNamed::RunCommand() {
  VORSampleReport::PublishAcquired(this, GetAcquiredObjects());
  return S_OK;
}
