#ifndef MySelectionLister_h
#define MySelectionLister_h

#include "VORImmCmdBase.h"

// Works on the current selection: at its next change, it reports how many paths it was handed
// and ends. It has no panel, so it ends itself (a command with a panel ends when the panel
// closes). The command engine owns it.
class MySelectionLister : public VORImmCmdBase {
 public:
  MySelectionLister();

 protected:
  // The paths of the selection, borrowed for the call (null for an empty selection).
  HRESULT RunCommandWithPaths(VORListPtrVORPathElement* paths) override;
};

#endif
