/*
 * Reports what the current selection hands over and ties the command's life to a panel.
 * CreatePanel makes the panel and keeps it in _panel, and the two run methods only publish what
 * they were given. Closing the panel comes back through PanelClosed to OnPanelClose, which reports
 * and then lets the base end the command.
 */
#include "VORSampleSelectionCommand.h"

#include <string>

#include "VORPathElement.h"
#include "VORSamplePanel.h"
#include "VORSampleReport.h"

VORSampleSelectionCommand::VORSampleSelectionCommand()
    : VORImmCmdBase(VORString("VORSampleSelectionCommand")), _panel(nullptr) {}

VORSampleSelectionCommand::~VORSampleSelectionCommand() {
  if (_panel) {
    // The panel may outlive this call in someone's hands; it must not call back.
    _panel->Detach();
    _panel->Release();
    _panel = nullptr;
  }
}

HRESULT VORSampleSelectionCommand::CreatePanel() {
  // Another call keeps the panel already held; overwriting the pointer would lose its one
  // reference.
  if (_panel) return S_OK;
  _panel = new VORSamplePanel(this);  // host allocator: null when memory is short
  if (!_panel) {
    VORSampleReport::Publish(this, "CreatePanel could not open a panel");
    return E_FAIL;  // the base then hands nothing over
  }
  VORSampleReport::Publish(this, "CreatePanel opened a panel");
  return S_OK;
}

HRESULT VORSampleSelectionCommand::RunCommand(VORListPtrVORBaseUnknown* objects) {
  // A missing list gets its own wording, apart from a list of size 0, and is still a success.
  if (!objects) {
    VORSampleReport::Publish(this, "RunCommand received no list");
    return S_OK;
  }
  int size = objects->Size();
  VORSampleReport::Publish(this,
                           "RunCommand received " + std::to_string(size) +
                               (size == 1 ? " implementation object" : " implementation objects"));
  return S_OK;
}

HRESULT VORSampleSelectionCommand::RunCommandWithPaths(VORListPtrVORPathElement* paths) {
  if (!paths) {
    VORSampleReport::Publish(this, "RunCommandWithPaths received no list");
    return S_OK;
  }
  int size = paths->Size();
  std::string detail =
      "RunCommandWithPaths received " + std::to_string(size) + (size == 1 ? " path" : " paths");
  // This list counts from 1, while the path that Spell walks counts from 0.
  for (int i = 1; i <= size; ++i) {
    detail += i == 1 ? ": " : ", ";
    detail += VORSampleReport::Spell((*paths)[i]);
  }
  VORSampleReport::Publish(this, detail);
  return S_OK;
}

// Runs inside the panel's Close, so the panel must not be released here.
void VORSampleSelectionCommand::PanelClosed() {
  OnPanelClose(this, nullptr, nullptr);
}

void VORSampleSelectionCommand::OnPanelClose(VORCommand* command, VORNotification* notification,
                                             void* clientData) {
  VORSampleReport::Publish(this, "OnPanelClose: the panel was closed");
  // The base asks for the command's delayed destruction.
  VORImmCmdBase::OnPanelClose(command, notification, clientData);
}
