#include "VORFrmEditor.h"

#include <new>

#include "VORCSO.h"
#include "VORCommandSelector.h"
#include "VOREngineInternal.h"

VORFrmEditor* VORFrmEditor::GetCurrentEditor() {
  return vor_engine::CurrentEditor();
}

VORFrmEditor::VORFrmEditor(const char* name) : _d(new Data) {
  _d->name = VORString(name ? name : "");
  // Either may be null when memory runs out; VORHostInput then closes the editor at once.
  _d->cso = new VORCSO;
  _d->selector = new (std::nothrow) VORCommandSelector(this);
}

VORFrmEditor::~VORFrmEditor() {
  delete _d->selector;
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
  vor_engine::Report(VORHostEvent_DefaultCommandChanged, 0, _d->name.ConvertToChar(),
                     next.ConvertToChar());
}

const VORString& VORFrmEditor::GetName() const {
  return _d->name;
}

VORCommandSelector* VORFrmEditor::GetCommandSelector() const {
  return _d->open ? _d->selector : nullptr;
}
