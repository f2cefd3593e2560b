/*
 * Replays on plain maps what commands do to the default commands, and compares the outcome with
 * the host. BaseBuilt copies the current editor's default into the base's own entry and the saved
 * name; BasePutsBack returns it from that entry, and SignOnActivated passes the saved name on.
 * Compare follows the editor pointers, so an editor must leave the model before it is destroyed.
 */
#include "RelDefaultCommandModel.h"

#include "VORFrmEditor.h"
#include "VORString.h"

namespace reliability {

namespace {
std::string Show(const RelDefaultCommandModel::Name& name) {
  return name ? "\"" + *name + "\"" : "null";
}
}  // namespace

RelDefaultCommandModel::Name RelDefaultCommandModel::FromHost(const char* text, bool isNull) {
  // Null and empty text count as the same, so Compare does not tell them apart.
  if (isNull || !text || !*text) return std::nullopt;
  return std::string(text);
}

void RelDefaultCommandModel::OpenEditor(VORFrmEditor* editor, const Name& defaultCommand) {
  _defaults[editor] = defaultCommand;
}

void RelDefaultCommandModel::CloseEditor(VORFrmEditor* editor) {
  _defaults.erase(editor);
}

void RelDefaultCommandModel::SetDefault(VORFrmEditor* editor, const Name& name) {
  if (_defaults.count(editor)) _defaults[editor] = name;
}

void RelDefaultCommandModel::BaseBuilt(const void* command, VORFrmEditor* current) {
  Name initial;
  if (current && _defaults.count(current)) initial = _defaults[current];
  _bases[command] = initial;
  _baseEditors[command] = current;
  // Without a default the saved name stays as it was, say "Select", but the base's entry is null,
  // and its put-back later writes null to both places.
  if (initial) _saved = initial;
}

void RelDefaultCommandModel::BasePutsBack(const void* command, VORFrmEditor* current) {
  auto it = _bases.find(command);
  if (it == _bases.end()) return;
  if (current && _defaults.count(current)) _defaults[current] = it->second;
  _saved = it->second;
}

void RelDefaultCommandModel::BaseDestroyed(const void* command, VORFrmEditor* current) {
  // Must come before the erase, which drops the name to put back.
  BasePutsBack(command, current);
  _bases.erase(command);
  _baseEditors.erase(command);
}

void RelDefaultCommandModel::SignOnActivated(VORFrmEditor* editor) {
  auto it = _defaults.find(editor);
  if (it == _defaults.end()) return;
  if (it->second && *it->second == "VORImmCmdSSOLogin" && _saved) it->second = _saved;
}

std::string RelDefaultCommandModel::Compare(const Name& actualSaved) const {
  if (actualSaved != _saved) {
    return "saved default command is " + Show(actualSaved) + ", the model says " + Show(_saved);
  }
  for (const auto& entry : _defaults) {
    const VORString* actual = entry.first->GetDefaultCommand();
    Name name = actual ? FromHost(actual->ConvertToChar(), actual->IsNull()) : std::nullopt;
    if (name != entry.second) {
      return "editor " + std::string(entry.first->GetName().ConvertToChar()) + " has default " +
             Show(name) + ", the model says " + Show(entry.second);
    }
  }
  return "";
}

}  // namespace reliability
