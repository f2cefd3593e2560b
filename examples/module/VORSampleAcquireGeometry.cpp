#include "VORSampleAcquireGeometry.h"

#include "VORDialogAgent.h"
#include "VORImmObjectDescAgent.h"
#include "VORListValVORString.h"
#include "VORSampleReport.h"

VORSampleAcquireGeometry::VORSampleAcquireGeometry(void* argument)
    : VORImmSimpleCommand(argument, VORString("VORSampleAcquireGeometry"),
                          VORDlgMultiAcquisition | VORDlgAcquireSelectionOnEntry,
                          VORCommandModeExclusive) {}

VORSampleAcquireGeometry::~VORSampleAcquireGeometry() {}

void VORSampleAcquireGeometry::BuildGraph() {
  VORImmSimpleCommand::BuildGraph();
  // The agent exists only when the library's graph could be built; without it the command ends
  // without calling RunCommand, which is what the library does too.
  if (!ObjectAgent) return;
  VORListValVORString supported;
  supported.Append(VORString("PLMCoreRepInstance"));
  ObjectAgent->SetSupportedType(&supported);  // the agent copies the names
}

HRESULT VORSampleAcquireGeometry::RunCommand() {
  VORSampleReport::PublishAcquired(this, GetAcquiredObjects());
  return S_OK;
}
