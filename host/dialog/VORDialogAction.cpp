/*
 * Binds a command method to a data pointer, so that a firing transition can run it on the command
 * it is handed.
 */
#include "VORDialogAction.h"

VORDialogAction::VORDialogAction(VORCommandMethod method, VORCommandMethod undo,
                                 VORCommandMethod redo, void* data)
    : _method(method), _undo(undo), _redo(redo), _data(data) {}

VORDialogAction::~VORDialogAction() = default;

VORBoolean VORDialogAction::Run(VORCommand* command) const {
  if (!_method || !command) return VORFalse;
  return (command->*_method)(_data);
}
