/*
 * Runs as the focused, exclusive command of its editor and turns each pick handed to it into a
 * change of that editor's CSO.
 */
#include "VORHostSelectCommand.h"

#include "VORCSO.h"
#include "VOREngineInternal.h"
#include "VORFrmEditor.h"
#include "VORPathElement.h"

VORHostSelectCommand::VORHostSelectCommand() : VORCommand(CommandName(), VORCommandModeExclusive) {
  GetEngineData()->hostSelect = true;
}

VORHostSelectCommand::~VORHostSelectCommand() = default;

const char* VORHostSelectCommand::CommandName() {
  return "Select";
}

VORBaseUnknown* VORHostSelectCommand::Create(void*) {
  return new VORHostSelectCommand;
}

// This command's own name comes first and pushes the base class's names back by one: index 1 asks
// VORCommand for its 0.
const char* VORHostSelectCommand::GetResourceFilename(int index) const {
  return index <= 0 ? CommandName() : VORCommand::GetResourceFilename(index - 1);
}

// Returns 0 and leaves the selection alone when path, editor or CSO is null.
int VORHostSelectCommand::TakePick(VORPathElement* path, int add) {
  VORFrmEditor* editor = GetEditor();
  VORCSO* cso = editor ? editor->GetCSO() : nullptr;
  if (!path || !cso) return 0;
  // The selection reports its change itself.
  if (add) {
    cso->AddElement(path);
  } else {
    VORPathElement* paths[1] = {path};
    cso->SetElements(paths, 1);
  }
  return 1;
}
