#ifndef VOREditorInternal_h
#define VOREditorInternal_h

// Host-internal: an editor's private state and the list of open editors. The command layer gives
// each editor its command selector when the editor opens and frees it when the editor closes.

#include "VORFrmEditor.h"
#include "VORString.h"
#include "VORValueMemory.h"

class VORCSO;
class VORCommandSelector;

struct VORFrmEditor::Data {
  VORString name;
  VORString defaultCommand;  // the null string when there is none
  VORCSO* cso = nullptr;     // one reference held while open
  VORCommandSelector* selector = nullptr;  // owned by the command layer
  bool open = false;
  long openSerial = 0;      // its place in the order of opening
  bool defaultDue = false;  // listed for a look at its default command (see MarkDefaultDue)
};

namespace vor_editor {

// The editor the user works in now, or null.
VORFrmEditor* CurrentEditor();
void SetCurrent(VORFrmEditor* editor);
// The open editors, in the order they were opened (by their open serial); each holds the
// reference it was built with. Opening and closing cost no walk over the others.
const vor_internal::ValueMap<long, VORFrmEditor*>& Editors();
void AddOpen(VORFrmEditor* editor);
void RemoveOpen(VORFrmEditor* editor);
// The editor opened last that is still open, or null.
VORFrmEditor* LastOpen();
// The first open editor of that name, in the order of opening, or null.
VORFrmEditor* FindOpen(const char* name);
// Whether editor is an open editor; safe for any pointer, even a closed editor's.
bool IsOpen(const VORFrmEditor* editor);
// Lists an open editor for the engine's next look at its default command: when it opens, when its
// default command changes, when its focus or one of its commands goes. Listing twice lists once.
void MarkDefaultDue(VORFrmEditor* editor);
// Hands the listed editors over (in the order they were listed) and empties the list.
void TakeDefaultDue(vor_internal::ValueVector<VORFrmEditor*>* editors);
// Reports SelectionChanged for editor, with the selection's size as detail.
void ReportSelectionChanged(VORFrmEditor* editor);
// Reports SelectionChanged for the open editor whose selection cso is (none: nothing). A
// selection calls it after it changed and before its subscribers hear of it, so that what they
// report in their callbacks comes after the change in the event stream.
void ReportSelectionOf(const VORCSO* cso);

}  // namespace vor_editor

#endif
