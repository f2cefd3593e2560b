// The module frame. The four module-scope objects below are built at load in the order in which
// they are defined here, which is why they share this one file; at unload the strings go in the
// reverse order. The dictionary entries withdraw nothing: the host's loader retires them.

#include "VORImmZEPGenCmdModule.h"

#include "VORDialogAgent.h"
#include "VORFillDictionary.h"
#include "VORImmCmdSSOLogin.h"
#include "VORImmSimpleCommand.h"

static VORFillDictionary SignOnDictionaryEntry("VORImmCmdSSOLogin", fctCreateVORImmCmdSSOLogin);

VORString SavedDefaultCommand;

const VORString CoreTypeNameTable[CoreTypeNameCount] = {
    "PLMCoreReference",   "PLMCoreInstance", "PLMCoreRepReference",
    "PLMCoreRepInstance", "PLMConnection",   "PLMPort",
};

static VORFillDictionary SimpleCommandDictionaryEntry("VORImmSimpleCommand",
                                                      fctCreateVORImmSimpleCommand);

// The simple command's agent takes the editor's selection on entry and may acquire several paths.
static const VORDialogBehavior SimpleCommandAgentBehavior =
    VORDlgMultiAcquisition | VORDlgAcquireSelectionOnEntry;
static_assert(SimpleCommandAgentBehavior == 0x800800, "the simple command's agent behaviour");

extern "C" VORIMMZEPGENCMD_API int MORVANE_OLMA_INTERNAL_VORImmZEPGenCmd() {
  return 1;
}

extern "C" VORIMMZEPGENCMD_API VORBaseUnknown* fctCreateVORImmCmdSSOLogin(void* /*argument*/) {
  // Host allocator: null without construction when memory is short.
  return new VORImmCmdSSOLogin();
}

extern "C" VORIMMZEPGENCMD_API VORBaseUnknown* fctCreateVORImmSimpleCommand(void* argument) {
  return new VORImmSimpleCommand(argument, VORString("VORImmSimpleCommand"),
                                 SimpleCommandAgentBehavior, VORCommandModeExclusive);
}
