#include "MyPartCounter.h"

#include <string>

#include "VORDialogAgent.h"
#include "VOREventStream.h"
#include "VORImmObjectDescAgent.h"
#include "VORListValVORBaseUnknown_var.h"
#include "VORListValVORString.h"
#include "VORPartInfo.h"

// VORDlgMultiAcquisition | VORDlgAcquireSelectionOnEntry: the agent takes the editor's selection
// when the command starts over one (and the command then ends at once), else the next pick.
// Exclusive: starting it ends the command that had the focus.
MyPartCounter::MyPartCounter(void* argument)
    : VORImmSimpleCommand(argument, VORString("MyPartCounter"),
                          VORDlgMultiAcquisition | VORDlgAcquireSelectionOnEntry,
                          VORCommandModeExclusive) {}

void MyPartCounter::BuildGraph() {
  VORImmSimpleCommand::BuildGraph();
  // No agent when the graph could not be built (memory was short): the command then ends
  // without RunCommand.
  if (!ObjectAgent) return;
  VORListValVORString supported;
  supported.Append(VORString("PLMCoreReference"));
  ObjectAgent->SetSupportedType(&supported);  // copied by the agent
}

HRESULT MyPartCounter::RunCommand() {
  const VORListValVORBaseUnknown_var* acquired = GetAcquiredObjects();
  const int count = acquired ? acquired->Size() : 0;
  std::string detail = "counted " + std::to_string(count) + (count == 1 ? " part" : " parts");
  // Each part by its name and PLM type, read from the descriptor the object is or holds.
  for (int i = 1; i <= count; ++i) {
    VORString name;
    VORString type;
    int core = -1;
    VORPartInfo::Describe((*acquired)[i].Get(), &name, &type, &core);
    detail += (i == 1 ? ": " : ", ") + std::string(name.ConvertToChar()) + " (" +
              type.ConvertToChar() + ")";
  }
  // A report: what 'expect report' in a session, and the page's transcript, see.
  VOREventStream::Publish(VORHostEvent_Report, GetCommandId(), "MyPartCounter", detail.c_str());
  return S_OK;
}
