#include "VORImmCmdBase.h"

#include <new>

#include "VORBaseUnknown.h"
#include "VORCSO.h"
#include "VORCSOChangeNotification.h"
#include "VORCommandSelector.h"
#include "VORFrmEditor.h"
#include "VORImmCmdSSOLogin.h"
#include "VORImmZEPGenCmdModule.h"
#include "VORPathElement.h"

VORImmCmdBase::VORImmCmdBase(const VORString& name)
    : VORCommand(name, VORCommandModeShared),
      CSOPublisher(nullptr),
      InitialDefaultCommand(),
      CSOCallbackId(0) {
  ActivateCSOCallback();

  VORFrmEditor* editor = VORFrmEditor::GetCurrentEditor();
  if (!editor) return;
  const VORString* defaultCommand = editor->GetDefaultCommand();
  if (defaultCommand) {
    InitialDefaultCommand = *defaultCommand;
    SavedDefaultCommand = InitialDefaultCommand;
  }

  VORCommandSelector* selector = VORCommandSelector::GetCommandSelectorInstance(this, 0);
  if (!selector) return;
  VORCommand* focused = selector->GetActivatedCommand();
  if (!focused) return;
  const VORString focusedName(focused->GetName());
  if (focusedName == "Select" || focusedName == "VORImmCmdSSOLogin") {
    // The command engine takes the sign-on command over from its construction; nothing here
    // keeps it. A failed allocation builds nothing.
    VORImmCmdSSOLogin* signOn = new VORImmCmdSSOLogin();
    (void)signOn;
  }
}

VORImmCmdBase::~VORImmCmdBase() {
  VORFrmEditor* editor = VORFrmEditor::GetCurrentEditor();
  if (editor) editor->SetDefaultCommand(InitialDefaultCommand);
  SavedDefaultCommand = InitialDefaultCommand;
  // The subscriber base ends a subscription still open when the command base goes.
  CleanCSOCallback(1);
}

VORStatusChangeRC VORImmCmdBase::Cancel(VORCommand* /*client*/, VORNotification* /*notification*/) {
  VORFrmEditor* editor = VORFrmEditor::GetCurrentEditor();
  if (editor) editor->SetDefaultCommand(InitialDefaultCommand);
  SavedDefaultCommand = InitialDefaultCommand;
  RequestDelayedDestruction();
  return VORStatusChangeRCCompleted;
}

HRESULT VORImmCmdBase::CreatePanel() {
  return S_OK;
}

HRESULT VORImmCmdBase::RunCommand(VORListPtrVORBaseUnknown* /*objects*/) {
  return E_FAIL;
}

HRESULT VORImmCmdBase::RunCommandWithPaths(VORListPtrVORPathElement* /*paths*/) {
  return E_FAIL;
}

void VORImmCmdBase::OnSelection(const char* /*event*/, void* /*publisher*/,
                                VORNotification* /*notification*/, void* /*clientData*/,
                                int /*callbackId*/) {
  // One notification at most: the subscription goes first, whatever follows.
  CleanCSOCallback(0);

  VORFrmEditor* editor = VORFrmEditor::GetCurrentEditor();
  if (!editor) return;
  VORCSO* selection = editor->GetCSO();
  if (!selection) return;

  const int size = selection->GetSize();
  if (size < 1) {
    RunCommand(nullptr);
    RunCommandWithPaths(nullptr);
    return;
  }
  if (FAILED(CreatePanel())) return;

  VORListPtrVORBaseUnknown* objects = new (std::nothrow) VORListPtrVORBaseUnknown(0);
  VORListPtrVORPathElement* paths = new (std::nothrow) VORListPtrVORPathElement(0);
  if (!objects || !paths) {
    // Memory short: hand nothing over rather than a part of the selection.
    delete objects;
    delete paths;
    return;
  }

  for (int position = 1; position <= size; ++position) {
    VORPathElement* path = selection->GetElement(position);
    if (!path) continue;
    path->InitToLeafElement();
    VORBaseUnknown* leaf = path->NextFatherElement();
    if (leaf) {
      VORBaseUnknown* implementation = leaf->GetImpl(0);
      if (implementation) {
        implementation->AddRef();
        objects->Append(implementation);
      }
    }
    path->AddRef();
    paths->Append(path);
  }

  RunCommand(objects);
  RunCommandWithPaths(paths);

  // The sizes once the hooks have returned: nothing changes the lists while they are released.
  const int objectCount = objects->Size();
  for (int position = 1; position <= objectCount; ++position) {
    VORBaseUnknown* object = (*objects)[position];
    if (object) object->Release();
  }
  const int pathCount = paths->Size();
  for (int position = 1; position <= pathCount; ++position) {
    VORPathElement* path = (*paths)[position];
    if (path) path->Release();
  }
  delete objects;
  delete paths;
}

void VORImmCmdBase::OnPanelClose(VORCommand* /*command*/, VORNotification* /*notification*/,
                                 void* /*clientData*/) {
  RequestDelayedDestruction();
}

void VORImmCmdBase::ActivateCSOCallback() {
  CleanCSOCallback(0);
  VORFrmEditor* editor = VORFrmEditor::GetCurrentEditor();
  if (!editor) return;
  // Taken as the editor gives it: the host opens no subscription on a null publisher (id 0).
  CSOPublisher = editor->GetCSO();
  CSOCallbackId =
      AddCallback(CSOPublisher, VORCSOChangeNotification::ClassName(),
                  static_cast<VORSubscriberMethod>(&VORImmCmdBase::OnSelection), nullptr);
}

void VORImmCmdBase::CleanCSOCallback(unsigned char flag) {
  if (!CSOPublisher) return;
  if (CSOCallbackId != 0) {
    if (flag == 0) RemoveCallback(CSOPublisher, CSOCallbackId);
    CSOCallbackId = 0;
  }
  CSOPublisher = nullptr;
}
