/*
 * Keeps the process-wide register of open editors and implements the editor object, which holds a
 * name, a selection and a default command. Opening an editor enters it in several indexes at once,
 * and closing takes it out of them again, so lookups by order, name or membership agree. A
 * selection change arrives from the selection itself and is traced back to its editor here before
 * it goes into the event stream. A new default command puts the editor on a due list, which a
 * caller later takes as a whole.
 */
#include "VORFrmEditor.h"

#include "VORCSO.h"
#include "VOREditorInternal.h"
#include "VOREventStream.h"
#include "VOREventsInternal.h"
#include "VORValueMemory.h"

namespace {

// open, openSet and byName hold the same editors, so an editor must enter or leave all three
// together. The pointers are borrowed: nothing here adds or releases a reference.
struct EditorList {
  vor_internal::ValueMap<long, VORFrmEditor*> open;  // by open serial: in the order of opening
  vor_internal::ValueUnorderedSet<const VORFrmEditor*> openSet;
  vor_internal::ValueMap<vor_internal::ValueString, vor_internal::ValueMap<long, VORFrmEditor*>>
      byName;
  vor_internal::ValueVector<VORFrmEditor*> defaultDue;
  long serial = 0;
  VORFrmEditor* current = nullptr;
};

// Never destroyed, like the engine's state: editors may still be reached at exit.
EditorList& List() {
  static EditorList* list = vor_internal::NewValue<EditorList>("the editor list");
  return *list;
}

}  // namespace

VORFrmEditor* vor_editor::CurrentEditor() {
  return List().current;
}

void vor_editor::SetCurrent(VORFrmEditor* editor) {
  List().current = editor;
}

const vor_internal::ValueMap<long, VORFrmEditor*>& vor_editor::Editors() {
  return List().open;
}

void vor_editor::AddOpen(VORFrmEditor* editor) {
  EditorList& list = List();
  if (!editor || list.openSet.count(editor)) return;
  VORFrmEditor::Data* d = editor->GetData();
  // Serials start at 1 and are not reused, so an editor that is removed and added again moves to
  // the end of the order.
  d->openSerial = ++list.serial;
  list.open[d->openSerial] = editor;
  list.openSet.insert(editor);
  list.byName[d->name.ConvertToChar()][d->openSerial] = editor;
}

void vor_editor::RemoveOpen(VORFrmEditor* editor) {
  EditorList& list = List();
  // Erasing from the set doubles as the membership test, which makes a second removal do nothing.
  if (!editor || !list.openSet.erase(editor)) return;
  VORFrmEditor::Data* d = editor->GetData();
  list.open.erase(d->openSerial);
  // The name is the key used in AddOpen, so it must not change while the editor is listed.
  auto named = list.byName.find(d->name.ConvertToChar());
  if (named != list.byName.end()) {
    named->second.erase(d->openSerial);
    if (named->second.empty()) list.byName.erase(named);
  }
  // A closed editor must not stay on the due list, where TakeDefaultDue would follow its pointer.
  if (d->defaultDue) {
    d->defaultDue = false;
    auto& due = list.defaultDue;
    for (auto it = due.begin(); it != due.end(); ++it) {
      if (*it == editor) {
        due.erase(it);
        break;
      }
    }
  }
}

VORFrmEditor* vor_editor::LastOpen() {
  const auto& open = List().open;
  return open.empty() ? nullptr : open.rbegin()->second;
}

VORFrmEditor* vor_editor::FindOpen(const char* name) {
  if (!name) return nullptr;
  const auto& byName = List().byName;
  auto named = byName.find(name);
  // Among editors sharing a name the earliest opened wins: with serials 1 and 3 under one name
  // this gives 1, whereas LastOpen gives 3.
  return named == byName.end() || named->second.empty() ? nullptr
                                                        : named->second.begin()->second;
}

bool vor_editor::IsOpen(const VORFrmEditor* editor) {
  return editor && List().openSet.count(editor) != 0;
}

void vor_editor::MarkDefaultDue(VORFrmEditor* editor) {
  if (!IsOpen(editor)) return;
  VORFrmEditor::Data* d = editor->GetData();
  // The flag mirrors presence in the due list, so several changes before the next take queue the
  // editor once.
  if (d->defaultDue) return;
  d->defaultDue = true;
  List().defaultDue.push_back(editor);
}

void vor_editor::TakeDefaultDue(vor_internal::ValueVector<VORFrmEditor*>* editors) {
  editors->clear();
  editors->swap(List().defaultDue);
  // With the flags reset, an editor can be queued again while the caller works through this batch.
  for (VORFrmEditor* e : *editors) e->GetData()->defaultDue = false;
}

void vor_editor::ReportSelectionChanged(VORFrmEditor* editor) {
  if (!VOREventStream::HasListeners() || !editor) return;
  VORCSO* cso = editor->GetCSO();
  vor_internal::ValueString size = vor_internal::ValueToString(cso ? cso->GetSize() : 0);
  vor_events::Report(VORHostEvent_SelectionChanged, 0, editor->GetName().ConvertToChar(),
                     size.c_str());
}

void vor_editor::ReportSelectionOf(const VORCSO* cso) {
  if (!VOREventStream::HasListeners() || !cso) return;
  // The current editor's selection is the one that changes nearly always; then the others.
  VORFrmEditor* current = List().current;
  if (current && current->GetData()->cso == cso) return ReportSelectionChanged(current);
  // A selection that belongs to no listed editor goes unreported.
  for (const auto& open : List().open)
    if (open.second->GetData()->cso == cso) return ReportSelectionChanged(open.second);
}

VORFrmEditor* VORFrmEditor::GetCurrentEditor() {
  return vor_editor::CurrentEditor();
}

VORFrmEditor::VORFrmEditor(const char* name) : _d(vor_internal::NewValue<Data>("VORFrmEditor")) {
  _d->name = VORString(name ? name : "");
  // Null when memory runs out; VORHostInput then closes the editor at once. The command layer
  // adds the selector when it opens the editor.
  _d->cso = new VORCSO;
}

VORFrmEditor::~VORFrmEditor() {
  if (_d->cso) _d->cso->Release();
  vor_internal::DeleteValue(_d);
}

VORCSO* VORFrmEditor::GetCSO() const {
  // The selection exists from construction, but callers get null unless the editor is open.
  return _d->open ? _d->cso : nullptr;
}

const VORString* VORFrmEditor::GetDefaultCommand() const {
  if (_d->defaultCommand.IsNull() || _d->defaultCommand.GetLengthInChar() == 0) return nullptr;
  return &_d->defaultCommand;
}

void VORFrmEditor::SetDefaultCommand(const VORString& name) {
  // A copy first: name may be the string GetDefaultCommand handed out.
  VORString next = (name.IsNull() || name.GetLengthInChar() == 0) ? VORString() : name;
  // Null and empty names were both turned into a null string above, so clearing twice counts as no
  // change.
  if (next == _d->defaultCommand) return;
  _d->defaultCommand = next;
  // Ignored for an editor not in the open list, though the name is still stored and the event
  // still reported.
  vor_editor::MarkDefaultDue(this);
  vor_events::Report(VORHostEvent_DefaultCommandChanged, 0, _d->name.ConvertToChar(),
                     next.ConvertToChar());
}

const VORString& VORFrmEditor::GetName() const {
  return _d->name;
}

VORCommandSelector* VORFrmEditor::GetCommandSelector() const {
  return _d->open ? _d->selector : nullptr;
}
