#include "VORImmSimpleCommand.h"

#include <new>

#include "VORBaseUnknown_var.h"
#include "VORCollec.h"
#include "VORCommandDeletion.h"
#include "VORDialogAction.h"
#include "VORDialogCondition.h"
#include "VORDialogState.h"
#include "VORIImmUITreeNode.h"
#include "VORIZEPNavObjDesc.h"
#include "VORImmObjectDescAgent.h"
#include "VORListValVORString.h"

namespace {

// An acquired object passes when it is a navigation object descriptor or an immersive tree node.
bool IsImmersiveObject(VORBaseUnknown* object) {
  if (!object) return false;
  void* descriptor = nullptr;
  if (SUCCEEDED(object->QueryInterface(IID_VORIZEPNavObjDesc, &descriptor)) && descriptor) {
    static_cast<VORBaseUnknown*>(descriptor)->Release();
    return true;
  }
  VORIImmUITreeNode_var node(object);
  return !node.IsNull();
}

}  // namespace

VORImmSimpleCommand::VORImmSimpleCommand(void* argument, const VORString& name,
                                         VORDialogBehavior behavior, VORCommandMode mode)
    : VORStateCommand(name, 0, mode),
      ObjectAgent(nullptr),
      CommandArgument(argument),
      AcquiredObjects(nullptr),
      AgentBehavior(behavior) {}

VORImmSimpleCommand::~VORImmSimpleCommand() {
  if (ObjectAgent) {
    VORCommandDeletion(ObjectAgent);
    ObjectAgent = nullptr;
  }
  CommandArgument = nullptr;
  if (AcquiredObjects) {
    AcquiredObjects->RemoveAll(VORCollec::ReleaseAllocation);
    delete AcquiredObjects;
    AcquiredObjects = nullptr;
  }
}

void VORImmSimpleCommand::BuildGraph() {
  // A graph that cannot be completed would leave the command holding the focus with nothing
  // able to end it but a cancel: it ends at once instead, without RunCommand.
  VORDialogState* initialState = GetInitialState(VORString("InitialState"));
  if (!initialState) {
    RequestDelayedDestruction();
    return;
  }

  // "Action" is none of the core-type names, so this list refuses nothing; without it (memory
  // short) the agent is simply built with no non-supported list, which filters the same.
  VORListValVORString* nonSupportedTypes = new (std::nothrow) VORListValVORString();
  if (nonSupportedTypes) nonSupportedTypes->Append(VORString("Action"));
  ObjectAgent = new VORImmObjectDescAgent(VORString("ImmersiveObject"), AgentBehavior,
                                          nonSupportedTypes, nullptr);
  delete nonSupportedTypes;  // the agent keeps a copy of its own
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
  VORDialogCondition* agentValued = IsOutputSetCondition(ObjectAgent);
  // Without its action (the host says so in the transcript) the transition still ends the
  // command once the agent is valuated, and RunCommand does not run.
  if (!AddTransition(initialState, nullptr, agentValued, action)) RequestDelayedDestruction();
}

VORBoolean VORImmSimpleCommand::ActionCommand(void* /*data*/) {
  if (!AcquiredObjects) {
    AcquiredObjects = new (std::nothrow) VORListValVORBaseUnknown_var();
    if (!AcquiredObjects) return VORTrue;
  }
  if (AcquiredObjects->Size() != 0) AcquiredObjects->RemoveAll(VORCollec::ReleaseAllocation);
  if (!ObjectAgent) return VORTrue;
  if (FAILED(ObjectAgent->GetImmObjectDescSelected(AcquiredObjects))) return VORTrue;

  const int count = AcquiredObjects->Size();
  for (int position = 1; position <= count; ++position) {
    // A handle of its own keeps the object alive while it is tested.
    VORBaseUnknown_var object((*AcquiredObjects)[position]);
    if (!IsImmersiveObject(object)) return VORTrue;
  }
  RunCommand();
  return VORTrue;
}

HRESULT VORImmSimpleCommand::RunCommand() {
  return S_OK;
}

const char* VORImmSimpleCommand::GetResourceFilename(int index) const {
  if (index <= 0) return "VORImmSimpleCommand";
  // The chain goes on at the dialog agent's level, called directly, not through the state
  // command's answer.
  return VORDialogAgent::GetResourceFilename(index - 1);  // NOLINT(bugprone-parent-virtual-call)
}
