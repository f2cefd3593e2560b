#include "VORSamplePanel.h"

#include <algorithm>
#include <vector>

#include "VORSampleSelectionCommand.h"

namespace {

// The panels open now, in the order they were opened; borrowed (each panel leaves the list when
// it is closed or destroyed). A function-level static is built on first use, so the order in which
// the module's statics are built does not matter.
std::vector<VORSamplePanel*>& OpenPanels() {
  static std::vector<VORSamplePanel*> panels;
  return panels;
}

void Forget(VORSamplePanel* panel) {
  std::vector<VORSamplePanel*>& panels = OpenPanels();
  panels.erase(std::remove(panels.begin(), panels.end(), panel), panels.end());
}

}  // namespace

VORSamplePanel::VORSamplePanel(VORSampleSelectionCommand* owner) : _owner(owner), _open(1) {
  OpenPanels().push_back(this);
}

VORSamplePanel::~VORSamplePanel() {
  Forget(this);
}

void VORSamplePanel::Close() {
  if (!_open) return;
  _open = 0;
  Forget(this);
  // The owner may ask for its own destruction here; it happens after this input is handled, so
  // the panel is still alive when this call returns.
  if (_owner) _owner->PanelClosed();
}

void VORSamplePanel::Detach() {
  _owner = nullptr;
}

VORSamplePanel* VORSamplePanel::TopPanel() {
  std::vector<VORSamplePanel*>& panels = OpenPanels();
  return panels.empty() ? nullptr : panels.back();
}
