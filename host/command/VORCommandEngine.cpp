#include "VORCommandEngine.h"

#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "VORBaseUnknown.h"
#include "VORCSO.h"
#include "VORCommand.h"
#include "VORCommandDictionary.h"
#include "VORCommandSelector.h"
#include "VOREditorScope.h"
#include "VOREngineInternal.h"
#include "VOREventStream.h"
#include "VORFrmEditor.h"
#include "VORHost.h"
#include "VORHostInternal.h"
#include "VORHostSelectCommand.h"
#include "VORValueMemory.h"

namespace {

// A pump that needs more rounds than this is taken to be looping: commands that keep building
// commands that end at once. The engine stops and reports a fault rather than hang the host.
const int kMaxPumpRounds = 1000;
// Bound on the objects one clean-up (editor close, reset, module unload) destroys, against
// destructors that keep building new commands.
const int kMaxDestructions = 100000;

// Every index the engine keeps, so that an input costs what it changes, never a walk over every
// editor or every command.
struct EngineState {
  // Commands and agents alive, by id: in build order.
  vor_internal::ValueMap<long, VORCommand*> objects;
  // The commands among them (no agents), by id, and in a row once asked for by position: a walk
  // over the commands alive by position costs the walk, not its square.
  vor_internal::ValueMap<long, VORCommand*> commands;
  vor_internal::ValueVector<VORCommand*> commandsInOrder;
  bool commandsInOrderValid = false;
  // The last position asked for and where it is among the commands: a walk by position, from
  // either end, steps from it instead of building the row (valid while the commands are unchanged).
  vor_internal::ValueMap<long, VORCommand*>::const_iterator walkAt;
  int walkPosition = 0;
  bool walkValid = false;
  // The live instances of each command name in each editor (see EngineData::countedByName): the
  // pump asks whether a shared default command lives without walking the editor's commands.
  vor_internal::ValueMap<std::pair<const VORFrmEditor*, vor_internal::ValueString>, int> liveByName;
  vor_internal::ValueUnorderedMap<const void*, VORCommand*> byAddress;
  // The objects of each editor (null: of none), by id.
  vor_internal::ValueMap<const VORFrmEditor*, vor_internal::ValueMap<long, VORCommand*>> byEditor;
  // Work waiting for the pump: commands built and not started, state commands with an agent
  // valuated since their last evaluation, objects that asked for their destruction.
  vor_internal::ValueMap<long, VORCommand*> pending;
  vor_internal::ValueMap<long, VORCommand*> evaluationDue;
  vor_internal::ValueMap<long, VORCommand*> doomed;
  long examined = 0;  // objects and editors the engine has looked at (see ExaminedCount)
  long serial = 0;
  bool inPump = false;
  vor_internal::ValueVector<VORFrmEditor*> closeAfterPump;  // closes asked for while a pump ran
  bool announcedAgent = false;
  bool announcedStateCommand = false;
  const VORDialogDriver* announcedDriver = nullptr;
  VORCommandMode announcedMode = VORCommandModeExclusive;
};

// Never destroyed: commands still alive at exit stay reachable, and no static destructor runs
// after the last module's.
EngineState& S() {
  static EngineState* state = vor_internal::NewValue<EngineState>("the command engine");
  return *state;
}

bool NameCommand(VORSubscriber* subscriber, vor_internal::ValueString* subject, long* commandId) {
  VORCommand* command = dynamic_cast<VORCommand*>(subscriber);
  if (!command) return false;
  *subject = command->GetName().ConvertToChar();
  *commandId = command->GetCommandId();
  return true;
}

VORCommand::EngineData* DataOf(VORCommand* c) {
  return c ? c->GetEngineData() : nullptr;
}

VORCommand* FindById(long id) {
  const auto& objects = S().objects;
  auto found = objects.find(id);
  return found == objects.end() ? nullptr : found->second;
}

// The first object of the index, in build order, for which pred holds.
template <class Pred>
VORCommand* FirstWhere(const vor_internal::ValueMap<long, VORCommand*>& index, Pred pred) {
  for (const auto& entry : index) {
    ++S().examined;
    if (pred(entry.second, entry.second->GetEngineData())) return entry.second;
  }
  return nullptr;
}

// The objects of an editor (null: of none); empty when it has none.
const vor_internal::ValueMap<long, VORCommand*>& ObjectsOf(const VORFrmEditor* editor) {
  static const vor_internal::ValueMap<long, VORCommand*>* none =
      vor_internal::NewValue<vor_internal::ValueMap<long, VORCommand*>>("the command engine");
  const auto& byEditor = S().byEditor;
  auto found = byEditor.find(editor);
  return found == byEditor.end() ? *none : found->second;
}

// Counts the command among the live instances of its name in its editor, once, while it is a
// command neither asked to be destroyed nor being destroyed.
void CountByName(VORCommand::EngineData* d) {
  if (d->countedByName || d->kind == VOREngineKind_Agent || d->destructionRequested ||
      d->destroying)
    return;
  d->countedByName = true;
  ++S().liveByName[{d->editor, d->name.ConvertToChar()}];
}

void UncountByName(VORCommand::EngineData* d) {
  if (!d->countedByName) return;
  d->countedByName = false;
  auto& live = S().liveByName;
  auto found = live.find({d->editor, d->name.ConvertToChar()});
  if (found != live.end() && --found->second <= 0) live.erase(found);
}

// The commands changed: a walk by position starts again.
void CommandsChanged() {
  S().commandsInOrderValid = false;
  S().walkValid = false;
}

void MoveToEditor(VORCommand* c, VORFrmEditor* editor) {
  EngineState& s = S();
  VORCommand::EngineData* d = c->GetEngineData();
  UncountByName(d);
  auto from = s.byEditor.find(d->editor);
  if (from != s.byEditor.end()) {
    from->second.erase(d->inEditor);
    if (from->second.empty()) s.byEditor.erase(from);
  }
  d->editor = editor;
  d->inEditor = s.byEditor[editor].emplace(d->id, c).first;
  CountByName(d);
}

bool IsPending(VORCommand::EngineData* d) {
  return d->kind != VOREngineKind_Agent && !d->started && !d->destructionRequested &&
         !d->destroying;
}

// The dialog driver of a state command, or null for any other object.
const VORDialogDriver* StateDriverOf(VORCommand* c) {
  VORCommand::EngineData* d = DataOf(c);
  if (!d || d->kind != VOREngineKind_StateCommand) return nullptr;
  return d->dialog;
}

// The object at address, when it is still the live object with this id.
bool StillAlive(VORCommand* c, long id) {
  return vor_engine::FindAlive(c) == c && c->GetEngineData()->id == id;
}

void CancelCommand(VORCommand* c, VORCommand* client) {
  VORCommand::EngineData* d = c->GetEngineData();
  if (d->destructionRequested || d->destroying) return;
  vor_engine::Report(VORHostEvent_CommandCancelled, d->id, d->name.ConvertToChar(), "");
  vor_engine::EditorScope scope(d->editor);
  c->Cancel(client, nullptr);
}

void Start(VORCommand* c) {
  VORCommand::EngineData* d = c->GetEngineData();
  const long id = d->id;
  d->started = true;
  vor_engine::EditorScope scope(d->editor);
  VORFrmEditor* editor = vor_engine::IsOpen(d->editor) ? d->editor : nullptr;
  if (d->mode == VORCommandModeExclusive && editor) {
    VORCommand* previous = vor_engine::Focus(editor);
    if (previous && previous != c) {
      CancelCommand(previous, c);
      if (!StillAlive(c, id)) return;
    }
    vor_engine::SetFocus(editor, c);
  }
  const VORDialogDriver* dialog = StateDriverOf(c);
  if (dialog && !dialog->BuildGraph(c)) return;
  if (d->destructionRequested) return;
  vor_engine::Report(VORHostEvent_CommandActivated, id, d->name.ConvertToChar(), "");
  c->Activate(nullptr, nullptr);
  if (!StillAlive(c, id)) return;
  if (dialog && !d->destructionRequested) dialog->EnterInitialState(c);
}

// False when nothing could be built (an unknown name, or memory short).
bool BringBackDefault(VORFrmEditor* editor, const VORString& name) {
  vor_engine::EditorScope scope(editor);
  VORBaseUnknown* made = VORCommandDictionary::Create(name.ConvertToChar(), nullptr);
  if (!made) return false;
  // The engine owns what the factory built; an object that is not a command is dropped.
  VORCommand* c = dynamic_cast<VORCommand*>(made);
  if (!c || vor_engine::FindAlive(c) != c) {
    made->Release();
    return false;
  }
  return true;
}

// Destroys, one at a time, every object of the index that pred picks, re-scanning after each
// destruction since destructors destroy and build others. index: one of the engine's, which the
// destructions keep up to date.
template <class Index, class Pred>
void DestroyWhere(Index index, Pred pred) {
  for (int i = 0; i < kMaxDestructions; ++i) {
    VORCommand* c = FirstWhere(index(), [&](VORCommand* x, VORCommand::EngineData* d) {
      return !d->destroying && pred(x, d);
    });
    if (!c) return;
    vor_engine::Destroy(c);
  }
  VORHost::ReportFault("command engine: destructors keep building commands");
}

// Whether the object's code lies, wholly or in part, in the module: its class in the module, or in
// a module built on it (its bases are the module's).
bool InModule(VORCommand* c, void* dlHandle) {
  return vor_internal::CodeNeedsModule(*reinterpret_cast<void**>(c), dlHandle);
}

void DestroyModuleObjects(void* dlHandle, bool cancelFirst) {
  vor_internal::ValueVector<long> ids;
  for (const auto& entry : S().objects)
    if (InModule(entry.second, dlHandle)) ids.push_back(entry.first);
  if (ids.empty()) return;
  if (cancelFirst) {
    for (long id : ids) {
      VORCommand* c = FindById(id);
      if (c && c->GetEngineData()->started && c->GetEngineData()->kind != VOREngineKind_Agent)
        CancelCommand(c, nullptr);
    }
  }
  for (int agents = 0; agents < 2; ++agents) {
    for (long id : ids) {
      VORCommand* c = FindById(id);
      if (!c || c->GetEngineData()->destroying) continue;
      if ((c->GetEngineData()->kind == VOREngineKind_Agent) != (agents == 1)) continue;
      vor_engine::Destroy(c);
    }
  }
}

}  // namespace

namespace vor_engine {

const VORString& AnnounceAgent(const VORString& identifier, const VORDialogDriver* driver) {
  S().announcedAgent = true;
  S().announcedDriver = driver;
  return identifier;
}

const VORString& AnnounceStateCommand(const VORString& name, VORCommandMode mode,
                                      const VORDialogDriver* driver) {
  S().announcedStateCommand = true;
  S().announcedDriver = driver;
  S().announcedMode = mode;
  return name;
}

void Register(VORCommand* command, VORCommand::EngineData* data) {
  EngineState& s = S();
  // Commands are named in the event stream by their own name and id.
  static const bool namerSet = (vor_events::SetSubscriberNamer(&NameCommand), true);
  (void)namerSet;
  if (s.announcedStateCommand) {
    data->kind = VOREngineKind_StateCommand;
    data->mode = s.announcedMode;
    data->dialog = s.announcedDriver;
  } else if (s.announcedAgent) {
    data->kind = VOREngineKind_Agent;
    data->dialog = s.announcedDriver;
  }
  s.announcedAgent = false;
  s.announcedStateCommand = false;
  s.announcedDriver = nullptr;
  data->id = ++s.serial;
  data->editor = CurrentEditor();
  // Ids only grow: each goes at the end of its indexes, without a search.
  data->inObjects = s.objects.emplace_hint(s.objects.end(), data->id, command);
  if (data->kind != VOREngineKind_Agent) {
    data->inCommands = s.commands.emplace_hint(s.commands.end(), data->id, command);
    CommandsChanged();
  }
  s.byAddress[command] = command;
  auto& ofEditor = s.byEditor[data->editor];
  data->inEditor = ofEditor.emplace_hint(ofEditor.end(), data->id, command);
  if (data->kind != VOREngineKind_Agent) s.pending[data->id] = command;
  CountByName(data);
  if (data->kind != VOREngineKind_Agent)
    Report(VORHostEvent_CommandCreated, data->id, data->name.ConvertToChar(), "");
}

void Unregister(VORCommand* command) {
  EngineState& s = S();
  VORCommand::EngineData* d = command->GetEngineData();
  UncountByName(d);
  s.objects.erase(d->inObjects);
  if (d->kind != VOREngineKind_Agent) {
    s.commands.erase(d->inCommands);
    CommandsChanged();
  }
  s.byAddress.erase(command);
  auto inEditor = s.byEditor.find(d->editor);
  if (inEditor != s.byEditor.end()) {
    inEditor->second.erase(d->inEditor);
    if (inEditor->second.empty()) s.byEditor.erase(inEditor);
  }
  s.pending.erase(d->id);
  s.evaluationDue.erase(d->id);
  s.doomed.erase(d->id);
  // A command holds the focus of its own editor only.
  if (Focus(d->editor) == command) SetFocus(d->editor, nullptr);
  // Its going may leave the editor without focus, or without the instance of its default command.
  MarkDefaultDue(d->editor);
  if (d->kind != VOREngineKind_Agent)
    Report(VORHostEvent_CommandDestroyed, d->id, d->name.ConvertToChar(), "");
}

VORCommand* FindAlive(const void* address) {
  if (!address) return nullptr;
  const auto& byAddress = S().byAddress;
  auto found = byAddress.find(address);
  return found == byAddress.end() ? nullptr : found->second;
}

VORCommand* FindCommand(long id) {
  return FindById(id);
}

void DestructionRequested(VORCommand* command) {
  VORCommand::EngineData* d = command->GetEngineData();
  UncountByName(d);
  if (S().byAddress.count(command)) S().doomed[d->id] = command;
}

void EvaluationBecameDue(VORCommand* stateCommand) {
  if (VORCommand* c = FindAlive(stateCommand)) S().evaluationDue[c->GetEngineData()->id] = c;
}

void Destroy(VORCommand* command) {
  VORCommand::EngineData* d = command->GetEngineData();
  if (d->destroying) return;
  d->destroying = true;
  UncountByName(d);
  EditorScope scope(d->editor);
  delete command;
}

bool AttachSelector(VORFrmEditor* editor) {
  VORFrmEditor::Data* data = editor->GetData();
  if (!data->selector) data->selector = new (std::nothrow) VORCommandSelector(editor);
  return data->selector != nullptr;
}

VORCommand* Focus(VORFrmEditor* editor) {
  if (!editor) return nullptr;
  VORCommandSelector* selector = editor->GetCommandSelector();
  return selector ? selector->GetActivatedCommand() : nullptr;
}

void SetFocus(VORFrmEditor* editor, VORCommand* command) {
  VORCommandSelector* selector = editor ? editor->GetCommandSelector() : nullptr;
  if (!selector || selector->GetActivatedCommand() == command) return;
  selector->SetActivatedCommand(command);
  if (!command) MarkDefaultDue(editor);
  VORCommand::EngineData* d = DataOf(command);
  Report(VORHostEvent_FocusChanged, d ? d->id : 0, editor->GetName().ConvertToChar(),
         d ? d->name.ConvertToChar() : "");
}

// Takes an editor whose commands are gone out of the host's list of open editors and frees its
// selector and its selection (destroying the selection ends every subscription it holds). The
// caller releases the editor itself.
void CloseEditorParts(VORFrmEditor* editor) {
  VORFrmEditor::Data* data = editor->GetData();
  vor_editor::RemoveOpen(editor);
  data->open = false;
  delete data->selector;
  data->selector = nullptr;
  VORCSO* cso = data->cso;
  data->cso = nullptr;
  if (cso) cso->Release();
}

void CloseEditor(VORFrmEditor* editor) {
  EngineState& s = S();
  if (!IsOpen(editor)) return;
  // Asked from inside a command's call during a pump: the editor's commands may be on the call
  // stack, so the close waits for the end of the round.
  if (s.inPump) {
    if (!Contains(s.closeAfterPump, editor)) s.closeAfterPump.push_back(editor);
    return;
  }
  {
    EditorScope scope(editor);
    // Cancel what runs in the editor, in build order, then destroy its commands and the agents
    // left over; an agent that works for a command of another editor only loses its editor.
    vor_internal::ValueVector<long> ids;
    for (const auto& entry : ObjectsOf(editor)) {
      ++s.examined;
      VORCommand::EngineData* d = entry.second->GetEngineData();
      if (d->kind != VOREngineKind_Agent && d->started) ids.push_back(d->id);
    }
    for (long id : ids)
      if (VORCommand* c = FindById(id)) CancelCommand(c, nullptr);
    auto objectsOfEditor = [&]() -> const vor_internal::ValueMap<long, VORCommand*>& {
      return ObjectsOf(editor);
    };
    DestroyWhere(objectsOfEditor, [&](VORCommand*, VORCommand::EngineData* d) {
      return d->kind != VOREngineKind_Agent;
    });
    vor_internal::ValueVector<VORCommand*> lent;
    for (const auto& entry : ObjectsOf(editor)) {
      ++s.examined;
      VORCommand* c = entry.second;
      VORCommand::EngineData* d = c->GetEngineData();
      if (d->kind != VOREngineKind_Agent) continue;
      VORCommand* owner = d->dialog ? d->dialog->OwnerOf(c) : nullptr;
      if (owner && owner->GetEngineData()->editor != editor) lent.push_back(c);
    }
    for (VORCommand* c : lent) MoveToEditor(c, nullptr);
    DestroyWhere(objectsOfEditor, [&](VORCommand*, VORCommand::EngineData*) { return true; });
  }
  VORFrmEditor::Data* data = editor->GetData();
  if (data->selector) data->selector->SetActivatedCommand(nullptr);
  CloseEditorParts(editor);
  Report(VORHostEvent_EditorClosed, 0, data->name.ConvertToChar(), "");
  if (CurrentEditor() == editor || !IsOpen(CurrentEditor())) SetCurrent(vor_editor::LastOpen());
  editor->Release();
}

}  // namespace vor_engine

namespace {

// The next command to start, in build order, or null.
VORCommand* NextPending() {
  auto& pending = S().pending;
  while (!pending.empty()) {
    ++S().examined;
    VORCommand* c = pending.begin()->second;
    pending.erase(pending.begin());
    if (IsPending(c->GetEngineData())) return c;
  }
  return nullptr;
}

bool HasPending() {
  auto& pending = S().pending;
  for (auto it = pending.begin(); it != pending.end();) {
    ++S().examined;
    if (IsPending(it->second->GetEngineData())) return true;
    it = pending.erase(it);
  }
  return false;
}

// The next state command whose transitions are due, in build order, or null. One not started yet
// waits in the index for its start.
VORCommand* NextEvaluationDue() {
  auto& due = S().evaluationDue;
  for (auto it = due.begin(); it != due.end();) {
    ++S().examined;
    VORCommand* c = it->second;
    VORCommand::EngineData* d = c->GetEngineData();
    if (!d->started && !d->destructionRequested && !d->destroying) {
      ++it;
      continue;
    }
    it = due.erase(it);
    if (!d->destructionRequested && !d->destroying && StateDriverOf(c) &&
        d->dialog->EvaluationDue(c))
      return c;
  }
  return nullptr;
}

VORCommand* NextDoomed() {
  auto& doomed = S().doomed;
  while (!doomed.empty()) {
    ++S().examined;
    VORCommand* c = doomed.begin()->second;
    doomed.erase(doomed.begin());
    VORCommand::EngineData* d = c->GetEngineData();
    if (d->destructionRequested && !d->destroying) return c;
  }
  return nullptr;
}

// Whether a command of that name, not on its way out, lives in the editor.
bool InstanceLives(const VORFrmEditor* editor, const VORString& name) {
  ++S().examined;
  return S().liveByName.count({editor, name.ConvertToChar()}) != 0;
}

}  // namespace

void VORCommandEngine::Pump() {
  EngineState& s = S();
  if (s.inPump) return;
  s.inPump = true;
  // The default command of an editor comes back at most once per name in one pump, so that a
  // default command that ends at once cannot make the pump loop; an editor passed over for that
  // reason, or whose default command could not be built, is looked at again by the next pump.
  vor_internal::ValueVector<std::pair<VORFrmEditor*, vor_internal::ValueString>> broughtBack;
  vor_internal::ValueVector<VORFrmEditor*> passedOver;
  vor_internal::ValueVector<VORFrmEditor*> due;
  for (int round = 0;; ++round) {
    if (round >= kMaxPumpRounds) {
      VORHost::ReportFault("command engine: the pump does not settle");
      break;
    }
    bool progress = false;
    while (VORCommand* c = NextPending()) {
      progress = true;
      Start(c);
    }
    // Agents valuated outside a pick (Accept from a callback, for instance).
    while (VORCommand* c = NextEvaluationDue()) {
      progress = true;
      vor_engine::EditorScope scope(c->GetEditor());
      c->GetEngineData()->dialog->Settle(c);
    }
    while (VORCommand* c = NextDoomed()) {
      progress = true;
      vor_engine::Destroy(c);
    }
    if (!s.closeAfterPump.empty()) {
      vor_internal::ValueVector<VORFrmEditor*> closing;
      closing.swap(s.closeAfterPump);
      s.inPump = false;
      for (VORFrmEditor* e : closing) vor_engine::CloseEditor(e);
      s.inPump = true;
      progress = true;
    }
    if (HasPending()) continue;
    // Only the editors something happened to: opened, focus or a command gone, default changed.
    vor_editor::TakeDefaultDue(&due);
    for (VORFrmEditor* e : due) {
      ++s.examined;
      if (!vor_engine::IsOpen(e) || vor_engine::Focus(e)) continue;
      const VORString* name = e->GetDefaultCommand();
      if (!name || name->GetLengthInChar() == 0) continue;
      // A default command that never takes the focus (a shared one) comes back only while no
      // instance of it lives in the editor: one at a time, not one an input.
      if (InstanceLives(e, *name)) continue;
      std::pair<VORFrmEditor*, vor_internal::ValueString> key(e, name->ConvertToChar());
      bool done = false;
      for (const auto& k : broughtBack)
        if (k == key) done = true;
      if (done) {
        passedOver.push_back(e);
        continue;
      }
      broughtBack.push_back(key);
      progress = true;
      // Not built though known (memory short): the next pump tries again. An unknown name waits
      // for its registration, which lists the editors again.
      const VORString defaultName(key.second.c_str());
      if (!BringBackDefault(e, defaultName) &&
          VORCommandDictionary::IsAvailable(defaultName.ConvertToChar()))
        passedOver.push_back(e);
    }
    if (!progress) break;
  }
  for (VORFrmEditor* e : passedOver) vor_editor::MarkDefaultDue(e);
  s.inPump = false;
}

int VORCommandEngine::AliveCount() {
  return static_cast<int>(S().commands.size());
}

VORCommand* VORCommandEngine::Alive(int position) {
  EngineState& s = S();
  const int size = static_cast<int>(s.commands.size());
  if (position < 0 || position >= size) return nullptr;
  if (s.commandsInOrderValid) return s.commandsInOrder[static_cast<size_t>(position)];
  // The first few, the last few and the next or previous one are stepped to: reading the state
  // after each statement (a few names and the number) or walking them all in either direction
  // costs what it reads. Anything else builds the row once.
  const int kSteps = 64;
  if (!s.walkValid || std::abs(position - s.walkPosition) > kSteps) {
    if (position <= kSteps) {
      s.walkAt = s.commands.begin();
      s.walkPosition = 0;
    } else if (size - position <= kSteps) {
      s.walkAt = s.commands.end();
      s.walkPosition = size;
    } else {
      s.commandsInOrder.clear();
      for (const auto& entry : s.commands) s.commandsInOrder.push_back(entry.second);
      s.examined += size;
      s.commandsInOrderValid = true;
      return s.commandsInOrder[static_cast<size_t>(position)];
    }
    s.walkValid = true;
  }
  for (; s.walkPosition < position; ++s.walkPosition, ++s.examined) ++s.walkAt;
  for (; s.walkPosition > position; --s.walkPosition, ++s.examined) --s.walkAt;
  return s.walkAt->second;
}

int VORCommandEngine::IsAlive(const void* command) {
  return vor_engine::FindAlive(command) != nullptr;
}

int VORCommandEngine::PendingCount() {
  int n = 0;
  for (const auto& entry : S().pending)
    if (IsPending(entry.second->GetEngineData())) ++n;
  return n;
}

long VORCommandEngine::ExaminedCount() {
  return S().examined;
}

// The hooks through which VORHost and the module loader reach the engine.
namespace vor_internal {

void ResetEngine() {
  EngineState& s = S();
  const bool wasPumping = s.inPump;
  s.inPump = true;  // no pump runs while everything is torn down
  auto all = []() -> const vor_internal::ValueMap<long, VORCommand*>& { return S().objects; };
  DestroyWhere(
      all, [](VORCommand*, VORCommand::EngineData* d) { return d->kind != VOREngineKind_Agent; });
  DestroyWhere(all, [](VORCommand*, VORCommand::EngineData*) { return true; });
  vor_internal::ValueVector<VORFrmEditor*> editors;
  for (const auto& entry : vor_engine::Editors()) editors.push_back(entry.second);
  for (VORFrmEditor* e : editors) {
    vor_engine::CloseEditorParts(e);
    e->Release();
  }
  s.closeAfterPump.clear();
  vor_engine::SetCurrent(nullptr);
  s.serial = 0;
  s.announcedAgent = false;
  s.announcedStateCommand = false;
  s.inPump = wasPumping;
}

void RegisterHostCommands() {
  VORCommandDictionary::Register(VORHostSelectCommand::CommandName(),
                                 &VORHostSelectCommand::Create);
}

void DestroyObjectsOfModule(void* dlHandle) {
  if (!dlHandle) return;
  DestroyModuleObjects(dlHandle, true);
  VORCommandEngine::Pump();
  // The pump may have brought back a default command of the module, whose entries are still
  // registered at this point: it goes too, so nothing of the module outlives it.
  DestroyModuleObjects(dlHandle, false);
}

}  // namespace vor_internal
