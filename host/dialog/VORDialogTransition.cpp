/*
 * Holds the four pointers of one edge of the dialog graph and hands them out unchanged; it takes
 * no references, and VORStateCommand::AddTransition checks the pieces before making one.
 */
#include "VORDialogTransition.h"

VORDialogTransition::VORDialogTransition(VORDialogState* source, VORDialogState* target,
                                         VORDialogCondition* condition, VORDialogAction* action)
    : _source(source), _target(target), _condition(condition), _action(action) {}

VORDialogTransition::~VORDialogTransition() = default;

VORDialogState* VORDialogTransition::GetSource() const {
  return _source;
}
VORDialogState* VORDialogTransition::GetTarget() const {
  return _target;
}
VORDialogCondition* VORDialogTransition::GetCondition() const {
  return _condition;
}
VORDialogAction* VORDialogTransition::GetAction() const {
  return _action;
}
