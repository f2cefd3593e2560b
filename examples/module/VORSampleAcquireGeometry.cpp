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
  const VORListValVORBaseUnknown_var* objects = GetAcquiredObjects();
  int size = objects ? objects->Size() : 0;
  std::string detail =
      "RunCommand received " + std::to_string(size) + (size == 1 ? " object" : " objects");
  for (int i = 1; i <= size; ++i) {
    detail += i == 1 ? ": " : ", ";
    detail += VORSampleReport::Label((*objects)[i].Get());
  }
  VORSampleReport::Publish(this, detail);
  return S_OK;
}
