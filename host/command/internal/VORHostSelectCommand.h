#ifndef VORHostSelectCommand_h
#define VORHostSelectCommand_h

#include "VORCommand.h"

class VORBaseUnknown;
class VORPathElement;

// The host's own "Select" command, the usual default command of an editor. Exclusive: while it
// holds the focus, a pick replaces the editor's selection with the picked path, or adds the path
// to it. It never ends by itself; the engine cancels it when another exclusive command starts.
class VORHostSelectCommand : public VORCommand {
 public:
  VORHostSelectCommand();
  ~VORHostSelectCommand() override;

  static const char* CommandName();  // "Select"
  // The dictionary's factory; the engine owns the result (null when it cannot be allocated).
  static VORBaseUnknown* Create(void* argument);

  // index 0 (or lower): "Select"; higher: VORCommand's answer for index - 1.
  const char* GetResourceFilename(int index) const override;

  // Replaces the selection of the command's editor with path (add != 0: adds it). 1 when taken.
  int TakePick(VORPathElement* path, int add);
};

#endif
