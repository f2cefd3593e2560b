#include "VORHostInput.h"

#include <cstdio>
#include <string>

#include "VORCSO.h"
#include "VORCommand.h"
#include "VORCommandDictionary.h"
#include "VORCommandEngine.h"
#include "VORCommandSelector.h"
#include "VOREditorScope.h"
#include "VOREngineInternal.h"
#include "VORFrmEditor.h"
#include "VORHostSelectCommand.h"
#include "VORPathElement.h"
#include "VORStateCommand.h"

namespace {

// Runs one change of the current editor's selection (which reports it when the content changed).
template <class Change>
void ChangeSelection(Change change) {
  VORFrmEditor* editor = vor_engine::CurrentEditor();
  VORCSO* cso = editor ? editor->GetCSO() : nullptr;
  if (cso) change(cso);
  VORCommandEngine::Pump();
}

}  // namespace

VORFrmEditor* VORHostInput::OpenEditor(const char* name, const char* defaultCommand) {
  if (!name) return nullptr;
  VORFrmEditor* editor = new VORFrmEditor(name);
  if (!editor) return nullptr;
  VORFrmEditor::Data* data = editor->GetData();
  // The editor is not yet listed as open here, so a failure only has to undo the selector and drop
  // the reference.
  if (!data->cso || !vor_engine::AttachSelector(editor)) {
    delete data->selector;
    data->selector = nullptr;
    editor->Release();
    return nullptr;
  }
  // The editor is listed and current before its default command is set, and EditorOpened is
  // reported ahead of whatever the pump starts.
  data->open = true;
  vor_editor::AddOpen(editor);
  vor_engine::SetCurrent(editor);
  vor_engine::Report(VORHostEvent_EditorOpened, 0, name, "");
  editor->SetDefaultCommand(VORString(defaultCommand));
  VORCommandEngine::Pump();
  // Commands run by the pump can close the editor again, so the pointer is handed out only while
  // it is still listed as open.
  return vor_engine::IsOpen(editor) ? editor : nullptr;
}

void VORHostInput::CloseEditor(VORFrmEditor* editor) {
  if (!vor_engine::IsOpen(editor)) return;
  vor_engine::CloseEditor(editor);
  VORCommandEngine::Pump();
}

void VORHostInput::SetCurrentEditor(VORFrmEditor* editor) {
  if (!vor_engine::IsOpen(editor)) return;
  vor_engine::SetCurrent(editor);
  // Like every input: whatever the switch left to do is settled before the call returns.
  VORCommandEngine::Pump();
}

VORFrmEditor* VORHostInput::FindEditor(const char* name) {
  return vor_editor::FindOpen(name);
}

HRESULT VORHostInput::StartCommand(const char* name, void* argument) {
  HRESULT result = E_FAIL;
  VORBaseUnknown* made = name ? VORCommandDictionary::Create(name, argument) : nullptr;
  if (made) {
    // The engine owns the command; what is not a command is dropped.
    VORCommand* command = dynamic_cast<VORCommand*>(made);
    // Both the cast and the engine's own lookup must agree. On success the reference is not
    // released here, and S_OK stands even if the pump then ends the command.
    if (command && vor_engine::FindAlive(command) == command)
      result = S_OK;
    else
      made->Release();
  }
  VORCommandEngine::Pump();
  return result;
}

int VORHostInput::Pick(VORPathElement* path, int add) {
  int taken = 0;
  VORFrmEditor* editor = vor_engine::CurrentEditor();
  VORCommand* focused = vor_engine::Focus(editor);
  // A command that has asked for its destruction is offered nothing, but the pump below still
  // runs.
  if (path && focused && !focused->IsDestructionRequested()) {
    VORCommand::EngineData* d = focused->GetEngineData();
    if (d->kind == VOREngineKind_StateCommand && d->dialog) {
      taken = d->dialog->OfferPick(focused, path);
    } else if (d->hostSelect) {
      // The hostSelect flag stands in for a type check before this downcast.
      taken = static_cast<VORHostSelectCommand*>(focused)->TakePick(path, add);
    }
  }
  VORCommandEngine::Pump();
  return taken;
}

int VORHostInput::Preselect(VORPathElement* path, VORString* who) {
  VORFrmEditor* editor = vor_engine::CurrentEditor();
  VORCommand* focused = vor_engine::Focus(editor);
  // On every path that returns 0, who is left untouched.
  if (!path || !focused || focused->IsDestructionRequested()) return 0;
  VORCommand::EngineData* d = focused->GetEngineData();
  if (d->kind == VOREngineKind_StateCommand) {
    VORDialogAgent* agent = static_cast<VORStateCommand*>(focused)->Preselect(path);
    if (!agent) return 0;
    if (who) *who = agent->GetIdentifier();
    return 1;
  }
  if (!d->hostSelect) return 0;
  if (who) *who = VORString(VORHostSelectCommand::CommandName());
  return 1;
}

void VORHostInput::Select(VORPathElement* const* paths, int n) {
  // Only a positive count makes a null array invalid; a count of zero or less goes on and empties
  // the selection, so n = -2 is passed as 0.
  if (!paths && n > 0) {
    VORCommandEngine::Pump();
    return;
  }
  ChangeSelection([&](VORCSO* cso) { cso->SetElements(paths, n < 0 ? 0 : n); });
}

void VORHostInput::AddToSelection(VORPathElement* path) {
  ChangeSelection([&](VORCSO* cso) {
    if (path) cso->AddElement(path);
  });
}

void VORHostInput::ClearSelection() {
  ChangeSelection([](VORCSO* cso) { cso->Empty(); });
}

namespace {

// Cancels command as the user would: reported, then Cancel with a null client in the command's
// editor. A command that already asked for its destruction is left to end.
void CancelByUser(VORCommand* command) {
  VORCommand::EngineData* d = command->GetEngineData();
  if (d->destructionRequested) return;
  // Reported before Cancel runs, so this event precedes whatever the cancel itself causes.
  vor_engine::Report(VORHostEvent_CommandCancelled, d->id, d->name.ConvertToChar(), "");
  vor_engine::EditorScope scope(d->editor);
  command->Cancel(nullptr, nullptr);
}

}  // namespace

int VORHostInput::CancelFocused() {
  VORCommand* focused = vor_engine::Focus(vor_engine::CurrentEditor());
  if (focused) CancelByUser(focused);
  VORCommandEngine::Pump();
  // After the pump the pointer may be stale, so it is only tested for null. A focused command that
  // was already ending also gives 1.
  return focused ? 1 : 0;
}

int VORHostInput::CancelCommand(long commandId) {
  VORCommand* found = vor_engine::FindCommand(commandId);
  // An id that belongs to an agent counts as not found, so agents cannot be cancelled this way.
  if (found && found->GetEngineData()->kind == VOREngineKind_Agent) found = nullptr;
  if (found) CancelByUser(found);
  VORCommandEngine::Pump();
  return found ? 1 : 0;
}
