/*
 * Reads the current editor's state in one pass into a plain view: the editor and its commands
 * first, then the selection, then the commands alive. Without an editor, the focus, default and
 * selection stay empty, but the engine's commands are still read.
 */
#include "SessionView.h"

#include "SessionExecutor.h"
#include "VORCSO.h"
#include "VORCommand.h"
#include "VORCommandEngine.h"
#include "VORCommandSelector.h"
#include "VORFrmEditor.h"

namespace {

// A null string gives "", so absent and empty names look alike to the caller.
std::string Name(const VORString& name) {
  return name.IsNull() ? std::string() : std::string(name.ConvertToChar());
}

}  // namespace

SessionView SessionView::Read(SessionExecutor* executor, std::size_t selectionLimit,
                              std::size_t namedCommands) {
  SessionView view;
  VORFrmEditor* editor = VORFrmEditor::GetCurrentEditor();
  VORCommandSelector* selector = editor ? editor->GetCommandSelector() : nullptr;
  view.focused = selector ? selector->GetActivatedCommand() : nullptr;
  view.hasEditor = editor != nullptr;
  if (editor) view.editor = Name(editor->GetName());
  if (view.focused) view.focus = Name(view.focused->GetName());
  const VORString* defaultCommand = editor ? editor->GetDefaultCommand() : nullptr;
  view.hasDefault =
      defaultCommand && !defaultCommand->IsNull() && defaultCommand->GetLengthInChar() > 0;
  if (view.hasDefault) view.defaultCommand = Name(*defaultCommand);
  VORCSO* cso = editor ? editor->GetCSO() : nullptr;
  view.selectionSize = cso ? cso->GetSize() : 0;
  // Elements count from 1. With 250 selected and a limit of 100, 100 names are kept while
  // selectionSize still says 250.
  for (int i = 1; i <= view.selectionSize && view.selection.size() < selectionLimit; ++i)
    view.selection.push_back(executor->NameOfPath(cso->GetElement(i)));
  // The engine knows their number; the commands are read only when they are written.
  view.aliveCount = VORCommandEngine::AliveCount();
  // All or none: with namedCommands 50, 51 alive leave the list empty and only aliveCount tells of
  // them.
  if (static_cast<std::size_t>(view.aliveCount) > namedCommands) return view;
  view.commands.reserve(static_cast<std::size_t>(view.aliveCount));
  for (int i = 0; i < view.aliveCount; ++i) {
    VORCommand* command = VORCommandEngine::Alive(i);
    // Skipped entries can leave fewer commands than aliveCount.
    if (!command) continue;
    view.commands.push_back(
        Alive{Name(command->GetName()), command->GetCommandId(), command == view.focused});
  }
  return view;
}
