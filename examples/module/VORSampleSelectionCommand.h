#ifndef VORSampleSelectionCommand_h
#define VORSampleSelectionCommand_h

#include "VORImmCmdBase.h"

class VORSamplePanel;

// A sample of the second road: a command on the current selection. At the next change of the
// selection it opens a panel (CreatePanel) and reports the objects and the paths it was handed;
// it ends when its panel is closed (OnPanelClose) or when it is cancelled.
//
// Registered as "VORSampleSelectionCommand". The command engine owns it; it owns its panel.
class VORSampleSelectionCommand : public VORImmCmdBase {
 public:
  VORSampleSelectionCommand();
  ~VORSampleSelectionCommand() override;

  // Called by the panel when the user closes it.
  void PanelClosed();

 protected:
  HRESULT CreatePanel() override;
  // Report what they received; the lists are borrowed and left as they are.
  HRESULT RunCommand(VORListPtrVORBaseUnknown* objects) override;
  HRESULT RunCommandWithPaths(VORListPtrVORPathElement* paths) override;
  void OnPanelClose(VORCommand* command, VORNotification* notification, void* clientData) override;

 private:
  VORSamplePanel* _panel;  // one reference; null until CreatePanel
};

#endif
