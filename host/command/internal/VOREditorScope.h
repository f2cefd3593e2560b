#ifndef VOREditorScope_h
#define VOREditorScope_h

class VORFrmEditor;

namespace vor_engine {

// Makes editor current while the engine calls into one of its commands, so that the command's
// view of "the current editor" and GetEditor agree. Restores the previous one afterwards.
class EditorScope {
 public:
  explicit EditorScope(VORFrmEditor* editor);
  ~EditorScope();
  EditorScope(const EditorScope&) = delete;
  EditorScope& operator=(const EditorScope&) = delete;

 private:
  VORFrmEditor* _previous;
  bool _switched;
};

}  // namespace vor_engine

#endif
