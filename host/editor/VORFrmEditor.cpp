#include "VORFrmEditor.h"

#include <string>

#include "VORCSO.h"
#include "VOREditorInternal.h"
#include "VOREventStream.h"
#include "VOREventsInternal.h"

namespace {

struct EditorList {
  std::vector<VORFrmEditor*> open;  // in the order they were opened
  VORFrmEditor* current = nullptr;
};

// Never destroyed, like the engine's state: editors may still be reached at exit.
EditorList& List() {
  static EditorList* list = new EditorList;
  return *list;
}

}  // namespace

VORFrmEditor* vor_editor::CurrentEditor() {
  return List().current;
}

void vor_editor::SetCurrent(VORFrmEditor* editor) {
  List().current = editor;
}

std::vector<VORFrmEditor*>& vor_editor::Editors() {
  return List().open;
}

bool vor_editor::IsOpen(const VORFrmEditor* editor) {
  if (!editor) return false;
  for (VORFrmEditor* e : List().open)
    if (e == editor) return true;
  return false;
}

void vor_editor::ReportSelectionChanged(VORFrmEditor* editor) {
  if (!VOREventStream::HasListeners() || !editor) return;
  VORCSO* cso = editor->GetCSO();
  std::string size = std::to_string(cso ? cso->GetSize() : 0);
  vor_events::Report(VORHostEvent_SelectionChanged, 0, editor->GetName().ConvertToChar(),
                     size.c_str());
}

VORFrmEditor* VORFrmEditor::GetCurrentEditor() {
  return vor_editor::CurrentEditor();
}

VORFrmEditor::VORFrmEditor(const char* name) : _d(new Data) {
  _d->name = VORString(name ? name : "");
  // Null when memory runs out; VORHostInput then closes the editor at once. The command layer
  // adds the selector when it opens the editor.
  _d->cso = new VORCSO;
}

VORFrmEditor::~VORFrmEditor() {
  if (_d->cso) _d->cso->Release();
  delete _d;
}

VORCSO* VORFrmEditor::GetCSO() const {
  return _d->open ? _d->cso : nullptr;
}

const VORString* VORFrmEditor::GetDefaultCommand() const {
  if (_d->defaultCommand.IsNull() || _d->defaultCommand.GetLengthInChar() == 0) return nullptr;
  return &_d->defaultCommand;
}

void VORFrmEditor::SetDefaultCommand(const VORString& name) {
  // A copy first: name may be the string GetDefaultCommand handed out.
  VORString next = (name.IsNull() || name.GetLengthInChar() == 0) ? VORString() : name;
  if (next == _d->defaultCommand) return;
  _d->defaultCommand = next;
  vor_events::Report(VORHostEvent_DefaultCommandChanged, 0, _d->name.ConvertToChar(),
                     next.ConvertToChar());
}

const VORString& VORFrmEditor::GetName() const {
  return _d->name;
}

VORCommandSelector* VORFrmEditor::GetCommandSelector() const {
  return _d->open ? _d->selector : nullptr;
}
