// The sample module's frame: its three commands registered by name, and the entry point through
// which the host's user closes the panel on top.

#include "VORFillDictionary.h"
#include "VORSampleAcquireGeometry.h"
#include "VORSampleAcquireReferences.h"
#include "VORSamplePanel.h"
#include "VORSampleSelectionCommand.h"

#define VORSAMPLE_API __attribute__((visibility("default")))

extern "C" VORSAMPLE_API VORBaseUnknown* fctCreateVORSampleAcquireReferences(void* argument) {
  // Host allocator: null without construction when memory is short. The engine owns the result.
  return new VORSampleAcquireReferences(argument);
}

extern "C" VORSAMPLE_API VORBaseUnknown* fctCreateVORSampleAcquireGeometry(void* argument) {
  return new VORSampleAcquireGeometry(argument);
}

extern "C" VORSAMPLE_API VORBaseUnknown* fctCreateVORSampleSelectionCommand(void* /*argument*/) {
  return new VORSampleSelectionCommand();
}

// vorhost's "close panel" calls this in each loaded module that exports it: 1 when a panel of
// this module was closed, 0 when none is open.
extern "C" VORSAMPLE_API int VORHostClosePanel() {
  VORSamplePanel* panel = VORSamplePanel::TopPanel();
  if (!panel) return 0;
  panel->Close();
  return 1;
}

static VORFillDictionary AcquireReferencesEntry("VORSampleAcquireReferences",
                                                fctCreateVORSampleAcquireReferences);
static VORFillDictionary AcquireGeometryEntry("VORSampleAcquireGeometry",
                                               fctCreateVORSampleAcquireGeometry);
static VORFillDictionary SelectionCommandEntry("VORSampleSelectionCommand",
                                               fctCreateVORSampleSelectionCommand);
