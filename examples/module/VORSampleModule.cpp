// The sample module's frame: its commands registered by name, and the entry point through
// which the host's user closes the panel on top.

#include "VORModuleFactory.h"
#include "VORSampleAcquireGeometry.h"
#include "VORSampleAcquireNamed.h"
#include "VORSampleAcquireReferences.h"
#include "VORSamplePanel.h"
#include "VORSampleSelectionCommand.h"

// Each command registered by its class name, with its exported factory fctCreate<Class>. The
// host's allocator hands back null when memory is short; the engine owns what they return.
VOR_COMMAND_FACTORY(VORSampleAcquireReferences);
VOR_COMMAND_FACTORY(VORSampleAcquireGeometry);
VOR_COMMAND_FACTORY(VORSampleAcquireNamed);
VOR_COMMAND_FACTORY(VORSampleSelectionCommand);

// vorhost's "close panel" calls this in each loaded module that exports it: 1 when a panel of
// this module was closed, 0 when none is open.
extern "C" VOR_MODULE_API int VORHostClosePanel() {
  VORSamplePanel* panel = VORSamplePanel::TopPanel();
  if (!panel) return 0;
  panel->Close();
  return 1;
}

