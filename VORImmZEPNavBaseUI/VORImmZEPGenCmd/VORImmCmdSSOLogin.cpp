#include "VORImmCmdSSOLogin.h"

#include "VORDialogCondition.h"
#include "VORDialogState.h"
#include "VORFrmEditor.h"
#include "VORImmSSOLoginAgent.h"
#include "VORImmZEPGenCmdModule.h"
#include "VORString.h"

VORImmCmdSSOLogin::VORImmCmdSSOLogin()
    : VORStateCommand(VORString("VORImmCmdSSOLogin"), VORCommandModeExclusive),
      LoginAgent(nullptr) {}

VORImmCmdSSOLogin::~VORImmCmdSSOLogin() {
  if (LoginAgent) {
    LoginAgent->RequestDelayedDestruction();
    LoginAgent = nullptr;
  }
}

VORStatusChangeRC VORImmCmdSSOLogin::Activate(VORCommand* /*client*/,
                                              VORNotification* /*notification*/) {
  // The editor this command belongs to, which need not be the current one.
  VORFrmEditor* editor = GetEditor();
  if (!editor) return VORStatusChangeRCCompleted;
  const VORString* defaultCommand = editor->GetDefaultCommand();
  if (!defaultCommand) return VORStatusChangeRCCompleted;
  // Only a default command that is the sign-on command itself gives way to the saved one; a
  // null saved name (no command base built yet) leaves the editor alone.
  if (VORString("VORImmCmdSSOLogin") == *defaultCommand && !SavedDefaultCommand.IsNull()) {
    editor->SetDefaultCommand(SavedDefaultCommand);
  }
  return VORStatusChangeRCCompleted;
}

VORStatusChangeRC VORImmCmdSSOLogin::Cancel(VORCommand* /*client*/,
                                            VORNotification* /*notification*/) {
  RequestDelayedDestruction();
  return VORStatusChangeRCCompleted;
}

const char* VORImmCmdSSOLogin::GetResourceFilename(int index) const {
  if (index <= 0) return "VORImmCmdSSOLogin";
  // The chain goes on at the dialog agent's level, called directly, not through the state
  // command's answer.
  return VORDialogAgent::GetResourceFilename(index - 1);  // NOLINT(bugprone-parent-virtual-call)
}

void VORImmCmdSSOLogin::BuildGraph() {
  // The command exists to end at once: a graph that cannot be completed (memory short) would
  // leave it holding the focus instead, so it then ends without one.
  VORDialogState* initialState = GetInitialState(VORString("InitialState"));
  if (!initialState) {
    RequestDelayedDestruction();
    return;
  }

  if (LoginAgent) {
    LoginAgent->RequestDelayedDestruction();
    LoginAgent = nullptr;
  }
  LoginAgent = new VORImmSSOLoginAgent();  // host allocator: null when memory is short
  if (!LoginAgent) {
    RequestDelayedDestruction();
    return;
  }

  // Valuated before the command enters any state: the ending transition holds from the start.
  LoginAgent->Accept(nullptr, 0);
  initialState->AttachAgent(LoginAgent);
  VORDialogCondition* agentValued = IsOutputSetCondition(LoginAgent);
  if (!AddTransition(initialState, nullptr, agentValued, nullptr)) RequestDelayedDestruction();
}
