#ifndef VOREngineInternal_h
#define VOREngineInternal_h

// The command engine's private bookkeeping, shared by the host's command sources and the layers
// above them. Nothing here is part of the host's interface.

#include "VORCommand.h"
#include "VORCommandMode.h"
#include "VOREditorInternal.h"
#include "VOREditorScope.h"
#include "VOREventsInternal.h"
#include "VORFrmEditor.h"
#include "VORHostEvent.h"
#include "VORString.h"
#include "VORValueMemory.h"

class VORPathElement;

// What the engine asks of a command or agent that takes part in a dialog. The dialog layer gives
// each of its objects one when it announces it; the engine drives state commands through this
// alone and never looks into them.
class VORDialogDriver {
 public:
  // A state command: builds its graph once; false when it ended while doing so.
  virtual bool BuildGraph(VORCommand* command) const = 0;
  virtual void EnterInitialState(VORCommand* command) const = 0;
  // Whether an agent of the command was valuated since its transitions were last evaluated.
  virtual bool EvaluationDue(VORCommand* command) const = 0;
  // Evaluates the command's transitions until none fires (bounded); clears EvaluationDue.
  virtual void Settle(VORCommand* command) const = 0;
  // Offers a picked path to the command's current state; non-zero when an agent took it.
  virtual int OfferPick(VORCommand* command, VORPathElement* path) const = 0;
  // An agent: the command it works for, or null.
  virtual VORCommand* OwnerOf(VORCommand* agent) const = 0;

 protected:
  ~VORDialogDriver() = default;
};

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
  // Counted among the live instances of its name in its editor (a command, neither asked to be
  // destroyed nor being destroyed): what the pump asks before it brings a default command back.
  bool countedByName = false;
  // Its entries in the engine's indexes by id (all objects, the commands, its editor's): its
  // going erases them without a search.
  vor_internal::ValueMap<long, VORCommand*>::iterator inObjects, inCommands, inEditor;
  const VORDialogDriver* dialog = nullptr;  // agents and state commands
};

namespace vor_engine {

// Base-class constructor arguments are evaluated before the base is built, so the agent and
// state-command constructors announce what they build through these, and VORCommand's
// constructor, which registers the object, knows its kind from the start.
const VORString& AnnounceAgent(const VORString& identifier, const VORDialogDriver* driver);
const VORString& AnnounceStateCommand(const VORString& name, VORCommandMode mode,
                                      const VORDialogDriver* driver);

// Registration, called by VORCommand's constructor and destructor.
void Register(VORCommand* command, VORCommand::EngineData* data);
void Unregister(VORCommand* command);

// The live command or agent at that address, or null.
VORCommand* FindAlive(const void* address);
// The live command or agent with that id, or null.
VORCommand* FindCommand(long id);
// Lists a command that asked for its destruction for the next pump.
void DestructionRequested(VORCommand* command);
// Lists a state command one of whose agents was valuated for the next pump.
void EvaluationBecameDue(VORCommand* stateCommand);
void Destroy(VORCommand* command);  // now; the object must be alive

// Editors.
using vor_editor::CurrentEditor;
using vor_editor::Editors;
using vor_editor::IsOpen;
using vor_editor::MarkDefaultDue;
using vor_editor::ReportSelectionChanged;
using vor_editor::SetCurrent;
// Gives an editor being opened its command selector; false when memory ran out.
bool AttachSelector(VORFrmEditor* editor);
void SetFocus(VORFrmEditor* editor, VORCommand* command);
VORCommand* Focus(VORFrmEditor* editor);
void CloseEditor(VORFrmEditor* editor);

// Events.
using vor_events::Report;

template <class T>
void EraseValue(vor_internal::ValueVector<T>& v, const T& value) {
  for (auto it = v.begin(); it != v.end();) {
    if (*it == value)
      it = v.erase(it);
    else
      ++it;
  }
}
template <class T>
bool Contains(const vor_internal::ValueVector<T>& v, const T& value) {
  for (const T& x : v)
    if (x == value) return true;
  return false;
}

}  // namespace vor_engine

namespace vor_internal {

// Says in the transcript that the registration of key by module newer now shadows that of older
// (-1: none).
void ReportShadowing(const char* key, int newer, int older);

}  // namespace vor_internal

#endif
