#include "VORSampleAcquireReferences.h"

#include "VORDialogAgent.h"
#include "VORImmObjectDescAgent.h"
#include "VORListValVORString.h"
#include "VORSampleReport.h"

VORSampleAcquireReferences::VORSampleAcquireReferences(void* argument)
    : VORImmSimpleCommand(argument, VORString("VORSampleAcquireReferences"),
                          VORDlgMultiAcquisition | VORDlgAcquireSelectionOnEntry,
                          VORCommandModeExclusive),
      // 'start VORSampleAcquireReferences TYPE' hands the text TYPE, valid while the factory
      // runs: the command copies it.
      _supportedType(argument ? static_cast<const char*>(argument) : "PLMCoreReference") {}

VORSampleAcquireReferences::~VORSampleAcquireReferences() {}

void VORSampleAcquireReferences::BuildGraph() {
  VORImmSimpleCommand::BuildGraph();
  // The agent exists only when the library's graph could be built; without it the command ends
  // without calling RunCommand, which is what the library does too.
  if (!ObjectAgent) return;
  VORListValVORString supported;
  supported.Append(_supportedType);
  ObjectAgent->SetSupportedType(&supported);  // the agent copies the names
}

HRESULT VORSampleAcquireReferences::RunCommand() {
  VORSampleReport::PublishAcquired(this, GetAcquiredObjects());
  return S_OK;
}
