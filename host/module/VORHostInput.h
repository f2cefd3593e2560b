#ifndef VORHostInput_h
#define VORHostInput_h

#include "VORHostExport.h"
#include "VORTypes.h"

class VORCommand;
class VORFrmEditor;
class VORPathElement;
class VORString;

// What a user does to the host. Each operation runs the engine's pump before it returns, so that
// the state after the call is the settled one.
class VORHOST_API VORHostInput {
 public:
  // Opens an editor, makes it current and sets its default command (null: none); the default
  // command is then brought back by the pump. Borrowed; null for a null name or when the editor,
  // its selection or its selector cannot be allocated. Reports EditorOpened.
  static VORFrmEditor* OpenEditor(const char* name, const char* defaultCommand);
  // Closes editor: cancels its started commands (in build order), destroys its commands and then
  // its agents (an agent that works for a state command of another editor only loses its
  // editor), destroys its selection, which ends the selection's subscriptions, and, when it was
  // the current editor, makes the most recently opened remaining editor current. Reports
  // EditorClosed. Unknown or null editors are ignored. Asked from inside a command's call during
  // a pump, the close waits until the pump's round has destroyed what asked for destruction.
  // Not to be called from one of the editor's own commands outside a pump (a selection callback,
  // say): it destroys them at once.
  static void CloseEditor(VORFrmEditor* editor);
  // Makes an open editor current (others are ignored), then pumps.
  static void SetCurrentEditor(VORFrmEditor* editor);
  // The open editor named name, borrowed; null when none.
  static VORFrmEditor* FindEditor(const char* name);

  // Creates the command registered under name with argument, in the current editor, and pumps.
  // S_OK, or E_FAIL when the name is unknown, its module is gone, the factory gave null or an
  // object that is not a command (released). With no editor open the command runs without one:
  // it is activated but never holds a focus, so it receives no pick.
  static HRESULT StartCommand(const char* name, void* argument);
  // Offers a pick of path to the current editor's focused command: a state command offers it to
  // its current agents; the host's "Select" command replaces the selection with it (add != 0:
  // adds it). 1 when the pick was taken, 0 otherwise (no editor, no focus, refused, null path).
  static int Pick(VORPathElement* path, int add);
  // Would the focused command take a pick of path? Asked while the user only points at it, to
  // outline it: a state command asks its current agents with VORPathFlagPreselection
  // (VORStateCommand::Preselect), the host's "Select" takes any path. Nothing is valuated,
  // reported or pumped. 1 when it would, with *who (unless null) the accepting agent's identifier
  // or "Select"; 0 otherwise (no editor, no focus, refused, null path).
  static int Preselect(VORPathElement* path, VORString* who);
  // Selection of the current editor: replace with n paths, add one, clear. One change event each,
  // and SelectionChanged reported, when the content changed. A null array with n > 0 and a null
  // path are ignored.
  static void Select(VORPathElement* const* paths, int n);
  static void AddToSelection(VORPathElement* path);
  static void ClearSelection();
  // Cancels the current editor's focused command (Cancel with a null client). 1 when there was
  // one.
  static int CancelFocused();
  // Cancels the live command with this id (VORCommand::GetCommandId), focused or not — a shared
  // command beside the focus, say — the same way, then pumps. 1 when there was one; an id is
  // asked for rather than a pointer, so a stale one is harmless.
  static int CancelCommand(long commandId);
};

#endif
