#include "VOREditorScope.h"

#include <vector>

#include "VOREngineInternal.h"
#include "VORValueMemory.h"

namespace vor_engine {

EditorScope::EditorScope(VORFrmEditor* editor) : _previous(CurrentEditor()), _switched(false) {
  if (editor && editor != CurrentEditor() && IsOpen(editor)) {
    SetCurrent(editor);
    _switched = true;
  }
}

EditorScope::~EditorScope() {
  if (!_switched) return;
  // The previous editor may have closed meanwhile: the most recent open one takes its place.
  if (!_previous || IsOpen(_previous)) {
    SetCurrent(_previous);
  } else if (!IsOpen(CurrentEditor())) {
    SetCurrent(vor_editor::LastOpen());
  }
}

}  // namespace vor_engine
