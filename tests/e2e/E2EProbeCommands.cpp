// A small module of its own, built only for the end-to-end test: commands derived from the
// plug-in's exported classes, as another module would derive them. They report what they
// receive on the host's event stream, so that the test, which links neither module, sees it.

#include <string>

#include "E2EProbeReport.h"
#include "VOREventStream.h"
#include "VORFillDictionary.h"
#include "VORImmCmdBase.h"
#include "VORImmSimpleCommand.h"
#include "VORListPtrVORBaseUnknown.h"
#include "VORListPtrVORPathElement.h"
#include "VORListValVORBaseUnknown_var.h"
#include "VORPathElement.h"

namespace {

void Report(long commandId, const std::string& detail) {
  VOREventStream::Publish(VORHostEvent_Report, commandId, kProbeReporter, detail.c_str());
}

// Works on the current selection; its "panel" closes as soon as it has shown the selection.
class ProbeSelectionCommand : public VORImmCmdBase {
 public:
  ProbeSelectionCommand() : VORImmCmdBase(VORString("ProbeSelectionCommand")) {}

 protected:
  HRESULT CreatePanel() override {
    Report(GetCommandId(), "CreatePanel");
    return S_OK;
  }
  HRESULT RunCommand(VORListPtrVORBaseUnknown* objects) override {
    std::string detail = "RunCommand";
    if (!objects) detail += " null";
    for (int i = 1; objects && i <= objects->Size(); ++i)
      detail += ProbeEntry((*objects)[i], (*objects)[i]->GetRefCount());
    Report(GetCommandId(), detail);
    return S_OK;
  }
  HRESULT RunCommandWithPaths(VORListPtrVORPathElement* paths) override {
    std::string detail = "RunCommandWithPaths";
    if (!paths) detail += " null";
    for (int i = 1; paths && i <= paths->Size(); ++i)
      detail += ProbeEntry((*paths)[i], (*paths)[i]->GetRefCount());
    Report(GetCommandId(), detail);
    OnPanelClose(this, nullptr, nullptr);
    return S_OK;
  }
};

// Acquires immersive objects and reports them, through the accessor derived commands use.
class ProbeSimpleCommand : public VORImmSimpleCommand {
 public:
  explicit ProbeSimpleCommand(void* argument)
      : VORImmSimpleCommand(argument, VORString("ProbeSimpleCommand"), 0x800800,
                            VORCommandModeExclusive) {}

  HRESULT RunCommand() override {
    std::string detail = "RunCommand";
    const VORListValVORBaseUnknown_var* objects = GetAcquiredObjects();
    for (int i = 1; objects && i <= objects->Size(); ++i) {
      // A descriptor comes as its interface, whose count is its carrier's: pointers only.
      detail += ProbeEntry((*objects)[i].Get());
    }
    Report(GetCommandId(), detail);
    return S_OK;
  }
};

}  // namespace

extern "C" VORBaseUnknown* fctCreateProbeSelectionCommand(void* /*argument*/) {
  return new ProbeSelectionCommand();
}

extern "C" VORBaseUnknown* fctCreateProbeSimpleCommand(void* argument) {
  return new ProbeSimpleCommand(argument);
}

static VORFillDictionary ProbeSelectionEntry("ProbeSelectionCommand",
                                             fctCreateProbeSelectionCommand);
static VORFillDictionary ProbeSimpleEntry("ProbeSimpleCommand", fctCreateProbeSimpleCommand);
