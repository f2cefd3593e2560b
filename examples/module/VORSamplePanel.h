#ifndef VORSamplePanel_h
#define VORSamplePanel_h

#include "VORBaseUnknown.h"

class VORSampleSelectionCommand;

// The small panel that VORSampleSelectionCommand opens in CreatePanel. It stands for a dialog
// window: it stays open until the user closes it, and closing it tells its command, which then
// ends (OnPanelClose).
//
// The command owns its panel (one reference) and detaches it before it goes. The module keeps a
// list of the panels open now, so that the host's user can close the one on top.
class VORSamplePanel : public VORBaseUnknown {
 public:
  // owner is borrowed: it detaches itself before it is destroyed.
  explicit VORSamplePanel(VORSampleSelectionCommand* owner);
  ~VORSamplePanel() override;

  // The user closes the panel: it leaves the list of open panels and tells its command. Closing
  // again does nothing.
  void Close();
  // The command forgets the panel: a later Close tells nobody.
  void Detach();
  int IsOpen() const { return _open; }

  // The panel opened last and still open, borrowed; null when none is open.
  static VORSamplePanel* TopPanel();

 private:
  VORSampleSelectionCommand* _owner;
  int _open;
};

#endif
