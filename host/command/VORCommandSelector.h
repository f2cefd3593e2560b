#ifndef VORCommandSelector_h
#define VORCommandSelector_h

#include "VORHostExport.h"

class VORCommand;

// An editor's command selector: it knows which command holds the editor's focus.
class VORHOST_API VORCommandSelector {
 public:
  // The selector of the editor of command (or, when command is null, not a live command or has no
  // editor, of the current editor), borrowed; null when there is no such editor or reserved is
  // not 0.
  static VORCommandSelector* GetCommandSelectorInstance(VORCommand* command, int reserved);
  // The command holding the focus, borrowed; null when none does.
  VORCommand* GetActivatedCommand() const;

  explicit VORCommandSelector(void* owner);  // host-internal
  ~VORCommandSelector();
  void SetActivatedCommand(VORCommand* command);  // host-internal

 private:
  void* _owner;
  VORCommand* _focused;
};

#endif
