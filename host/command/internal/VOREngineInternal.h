#ifndef VOREngineInternal_h
#define VOREngineInternal_h

// The command engine's private bookkeeping, shared by the host's command, dialog and editor
// sources. Nothing here is part of the host's interface.

#include <vector>

#include "VORCommand.h"
#include "VORCommandMode.h"
#include "VORDialogAgent.h"
#include "VORDialogState.h"
#include "VOREditorScope.h"
#include "VORFrmEditor.h"
#include "VORGuid.h"
#include "VORHostEvent.h"
#include "VORPathElementAgent.h"
#include "VORStateCommand.h"
#include "VORString.h"

class VORCSO;
class VORCommandSelector;
class VORDialogAction;
class VORDialogCondition;
class VORDialogTransition;
class VORPathElement;
class VORSO;

// What the engine does with an object it has seen being built.
enum VOREngineKind {
  VOREngineKind_Command = 0,       // started at the next pump
  VOREngineKind_Agent = 1,         // never started: its owner runs it
  VOREngineKind_StateCommand = 2,  // started, then run by its dialog
};

struct VORCommand::EngineData {
  long id = 0;
  VORString name;
  VORCommandMode mode = VORCommandModeExclusive;
  VOREngineKind kind = VOREngineKind_Command;
  VORFrmEditor* editor = nullptr;
  bool started = false;
  bool destructionRequested = false;
  bool destroying = false;
  bool hostSelect = false;  // the host's own "Select" command
};

struct VORDialogAgent::DialogData {
  VORString identifier;
  VORDialogBehavior behavior = 0;
  bool outputSet = false;
  VORDialogAgent::ModeOffOn repeat = VORDialogAgent::ModeOff;
  bool pathAgent = false;
  // Everything that refers to this agent, so that its destruction detaches it first.
  std::vector<VORDialogState*> states;
  std::vector<VORDialogCondition*> conditions;
  std::vector<VORStateCommand*> csoOwners;
};

struct VORPathElementAgent::PathData {
  std::vector<GUID> elementTypes;
  VORBaseUnknown* value = nullptr;  // one reference held
  VORSO* values = nullptr;          // one reference held
};

struct VORDialogState::Data {
  VORString name;
  std::vector<VORDialogAgent*> agents;  // borrowed; agents detach themselves when destroyed
  VORStateCommand* owner = nullptr;
};

struct VORStateCommand::StateData {
  bool graphBuilt = false;
  bool evaluationDue = false;  // an agent was valuated since the last evaluation
  VORDialogState* initial = nullptr;
  VORDialogState* current = nullptr;
  // Owned, each holding the one reference it was built with.
  std::vector<VORDialogState*> states;
  std::vector<VORDialogCondition*> conditions;
  std::vector<VORDialogAction*> actions;
  std::vector<VORDialogTransition*> transitions;
  std::vector<VORDialogAgent*> csoClients;  // borrowed
};

struct VORFrmEditor::Data {
  VORString name;
  VORString defaultCommand;  // the null string when there is none
  VORCSO* cso = nullptr;     // one reference held while open
  VORCommandSelector* selector = nullptr;
  bool open = false;
};

namespace vor_engine {

// Base-class constructor arguments are evaluated before the base is built, so the agent and
// state-command constructors announce what they build through these, and VORCommand's
// constructor, which registers the object, knows its kind from the start.
const VORString& AnnounceAgent(const VORString& identifier);
const VORString& AnnounceStateCommand(const VORString& name, VORCommandMode mode);

// Registration, called by VORCommand's constructor and destructor.
void Register(VORCommand* command, VORCommand::EngineData* data);
void Unregister(VORCommand* command);

// The live command or agent at that address, or null.
VORCommand* FindAlive(const void* address);
void Destroy(VORCommand* command);  // now; the object must be alive

// Editors.
VORFrmEditor* CurrentEditor();
void SetCurrent(VORFrmEditor* editor);
std::vector<VORFrmEditor*>& Editors();
bool IsOpen(const VORFrmEditor* editor);
void SetFocus(VORFrmEditor* editor, VORCommand* command);
VORCommand* Focus(VORFrmEditor* editor);
void CloseEditor(VORFrmEditor* editor);

// Runs the state command's dialog until no transition fires (bounded).
void SettleDialog(VORStateCommand* command);
// Selection-fed agents of the state get the editor's selection.
void AcquireSelection(VORStateCommand* command, VORDialogState* state);

// The value an accepted path gives agent: the object nearest the leaf that implements one of its
// element types, or the leaf when none does (a derived CheckPath may accept other paths); borrowed.
VORBaseUnknown* ElementValueOf(const VORPathElementAgent* agent, VORPathElement* path);
// Marks the state command an agent works for as due for an evaluation of its transitions.
void AgentValuated(VORDialogAgent* agent);

// Events: cheap when nobody listens.
void Report(VORHostEventKind kind, long commandId, const char* subject, const char* detail);
// SelectionChanged for editor, with the selection's size as detail.
void ReportSelectionChanged(VORFrmEditor* editor);
// The state command an agent works for (for event subjects), or null.
VORStateCommand* OwnerOf(VORDialogAgent* agent);
void ReportForAgent(VORHostEventKind kind, VORDialogAgent* agent);
// The state command whose BuildGraph is running, or null.
VORStateCommand*& GraphInConstruction();

template <class T>
void EraseValue(std::vector<T>& v, const T& value) {
  for (auto it = v.begin(); it != v.end();) {
    if (*it == value)
      it = v.erase(it);
    else
      ++it;
  }
}
template <class T>
bool Contains(const std::vector<T>& v, const T& value) {
  for (const T& x : v)
    if (x == value) return true;
  return false;
}

}  // namespace vor_engine

#endif
