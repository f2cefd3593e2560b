/*
 * Keeps one borrowed pointer per editor to the command holding its focus; setting it only
 * overwrites the pointer, so cancelling the previous holder is up to the caller.
 */
#include "VORCommandSelector.h"

#include "VOREngineInternal.h"
#include "VORFrmEditor.h"

VORCommandSelector* VORCommandSelector::GetCommandSelectorInstance(VORCommand* command,
                                                                   int reserved) {
  if (reserved != 0) return nullptr;
  VORFrmEditor* editor = nullptr;
  // A dangling command matches no live address, so it is not dereferenced and the current editor
  // answers.
  if (VORCommand* alive = vor_engine::FindAlive(command)) editor = alive->GetEditor();
  if (!editor) editor = vor_engine::CurrentEditor();
  return editor ? editor->GetCommandSelector() : nullptr;
}

VORCommand* VORCommandSelector::GetActivatedCommand() const {
  return _focused;
}

VORCommandSelector::VORCommandSelector(void* owner) : _owner(owner), _focused(nullptr) {}

VORCommandSelector::~VORCommandSelector() {
  _focused = nullptr;
  _owner = nullptr;
}

void VORCommandSelector::SetActivatedCommand(VORCommand* command) {
  _focused = command;
}
