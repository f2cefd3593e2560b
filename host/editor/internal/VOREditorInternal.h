#ifndef VOREditorInternal_h
#define VOREditorInternal_h

// Host-internal: an editor's private state and the list of open editors. The command layer gives
// each editor its command selector when the editor opens and frees it when the editor closes.

#include <vector>

#include "VORFrmEditor.h"
#include "VORString.h"

class VORCSO;
class VORCommandSelector;

struct VORFrmEditor::Data {
  VORString name;
  VORString defaultCommand;  // the null string when there is none
  VORCSO* cso = nullptr;     // one reference held while open
  VORCommandSelector* selector = nullptr;  // owned by the command layer
  bool open = false;
};

namespace vor_editor {

// The editor the user works in now, or null.
VORFrmEditor* CurrentEditor();
void SetCurrent(VORFrmEditor* editor);
// The open editors, in the order they were opened; each holds the reference it was built with.
std::vector<VORFrmEditor*>& Editors();
// Whether editor is an open editor; safe for any pointer, even a closed editor's.
bool IsOpen(const VORFrmEditor* editor);
// Reports SelectionChanged for editor, with the selection's size as detail.
void ReportSelectionChanged(VORFrmEditor* editor);

}  // namespace vor_editor

#endif
