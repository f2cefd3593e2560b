#ifndef VORFrmEditor_h
#define VORFrmEditor_h

// The editor layer: editors and the list of open ones, each editor's current selection (CSO),
// sets of paths and the paths themselves. Commands and focus belong to the layer above.

#include "VORBaseUnknown.h"
#include "VORHostExport.h"
#include "VORString.h"

class VORCSO;
class VORCommandSelector;

// An editor: one document window with its selection, its command selector (focus) and the name
// of its default command, the command that comes back when nothing holds the focus. Editors are
// made and closed through VORHostInput; the host owns them.
class VORHOST_API VORFrmEditor : public VORBaseUnknown {
 public:
  // The active editor, borrowed; null when no editor is open.
  static VORFrmEditor* GetCurrentEditor();

  // The editor's selection, borrowed; never null while the editor is open, null once closed.
  VORCSO* GetCSO() const;
  // The default command's name, borrowed and valid until the next SetDefaultCommand; null when
  // the editor has none. Passing it back to SetDefaultCommand is safe.
  const VORString* GetDefaultCommand() const;
  // name becomes the default command; the null string (or "") clears it. Reports
  // DefaultCommandChanged when the name changes.
  void SetDefaultCommand(const VORString& name);

  const VORString& GetName() const;
  // The editor's command selector, borrowed; null once the editor is closed.
  VORCommandSelector* GetCommandSelector() const;

  struct Data;  // host-internal
  Data* GetData() const { return _d; }
  explicit VORFrmEditor(const char* name);
  ~VORFrmEditor() override;

 private:
  Data* _d;
};

#endif
