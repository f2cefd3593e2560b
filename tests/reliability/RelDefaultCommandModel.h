#ifndef RelDefaultCommandModel_h
#define RelDefaultCommandModel_h

#include <map>
#include <optional>
#include <string>
#include <vector>

class VORFrmEditor;

namespace reliability {

// A small reference model of the module-wide saved default command and of each editor's default
// command, driven by what happens to the selection-base commands and the sign-on commands:
// - a selection base built while an editor with a default command D is current saves D;
// - its Cancel and its destruction put its saved name (possibly null) back into the editor that is
//   current at that moment, and into the module-wide name;
// - a sign-on command that becomes active in an editor whose default command is the sign-on
//   command puts the module-wide name back there, unless that name is null.
class RelDefaultCommandModel {
 public:
  typedef std::optional<std::string> Name;  // nullopt: the null string, or no default command

  // The module-wide name as the run finds it (it lives as long as the library is loaded).
  void StartWithSaved(const Name& saved) { _saved = saved; }
  void OpenEditor(VORFrmEditor* editor, const Name& defaultCommand);
  void CloseEditor(VORFrmEditor* editor);
  void SetDefault(VORFrmEditor* editor, const Name& name);

  void BaseBuilt(const void* command, VORFrmEditor* current);
  // Cancel or destruction of a selection base (the same put-back).
  void BasePutsBack(const void* command, VORFrmEditor* current);
  void BaseDestroyed(const void* command, VORFrmEditor* current);
  void SignOnActivated(VORFrmEditor* editor);

  const Name& Saved() const { return _saved; }
  Name DefaultOf(VORFrmEditor* editor) const {
    auto it = _defaults.find(editor);
    return it == _defaults.end() ? std::nullopt : it->second;
  }
  // Empty when the host agrees with the model, else the first difference.
  std::string Compare(const Name& actualSaved) const;
  bool IsOpen(VORFrmEditor* editor) const { return _defaults.count(editor) != 0; }
  std::vector<VORFrmEditor*> Editors() const {
    std::vector<VORFrmEditor*> editors;
    for (const auto& entry : _defaults) editors.push_back(entry.first);
    return editors;
  }
  bool IsBaseAlive(const void* command) const { return _bases.count(command) != 0; }
  const std::map<const void*, VORFrmEditor*>& BaseEditors() const { return _baseEditors; }

  static Name FromHost(const char* text, bool isNull);

 private:
  Name _saved;
  std::map<VORFrmEditor*, Name> _defaults;
  std::map<const void*, Name> _bases;  // live selection bases and the name each saved
  std::map<const void*, VORFrmEditor*> _baseEditors;  // the editor each was built in
};

}  // namespace reliability

#endif
