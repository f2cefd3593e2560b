#include "VORCommandEngine.h"

#include <dlfcn.h>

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
#include "VORHostSelectCommand.h"

namespace {

// A pump that needs more rounds than this is taken to be looping: commands that keep building
// commands that end at once. The engine stops and reports a fault rather than hang the host.
const int kMaxPumpRounds = 1000;
// Bound on the objects one clean-up (editor close, reset, module unload) destroys, against
// destructors that keep building new commands.
const int kMaxDestructions = 100000;

struct EngineState {
  std::vector<VORCommand*> objects;  // commands and agents alive, in build order
  long serial = 0;
  bool inPump = false;
  std::vector<VORFrmEditor*> closeAfterPump;  // closes asked for while a pump ran
  bool announcedAgent = false;
  bool announcedStateCommand = false;
  const VORDialogDriver* announcedDriver = nullptr;
  VORCommandMode announcedMode = VORCommandModeExclusive;
};

// Never destroyed: commands still alive at exit stay reachable, and no static destructor runs
// after the last module's.
EngineState& S() {
  static EngineState* state = new EngineState;
  return *state;
}

bool NameCommand(VORSubscriber* subscriber, std::string* subject, long* commandId) {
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
  for (VORCommand* c : S().objects)
    if (c->GetEngineData()->id == id) return c;
  return nullptr;
}

template <class Pred>
VORCommand* FirstWhere(Pred pred) {
  for (VORCommand* c : S().objects)
    if (pred(c, c->GetEngineData())) return c;
  return nullptr;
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

void BringBackDefault(VORFrmEditor* editor, const VORString& name) {
  vor_engine::EditorScope scope(editor);
  VORBaseUnknown* made = VORCommandDictionary::Create(name.ConvertToChar(), nullptr);
  if (!made) return;
  // The engine owns what the factory built; an object that is not a command is dropped.
  VORCommand* c = dynamic_cast<VORCommand*>(made);
  if (!c || vor_engine::FindAlive(c) != c) made->Release();
}

// Destroys, one at a time, every object pred picks, re-scanning after each destruction since
// destructors destroy and build others.
template <class Pred>
void DestroyWhere(Pred pred) {
  for (int i = 0; i < kMaxDestructions; ++i) {
    VORCommand* c = FirstWhere(
        [&](VORCommand* x, VORCommand::EngineData* d) { return !d->destroying && pred(x, d); });
    if (!c) return;
    vor_engine::Destroy(c);
  }
  VORHost::ReportFault("command engine: destructors keep building commands");
}

bool InModule(VORCommand* c, void* dlHandle) {
  void* vtable = *reinterpret_cast<void**>(c);
  Dl_info info;
  if (!vtable || !dladdr(vtable, &info) || !info.dli_fname) return false;
  void* handle = dlopen(info.dli_fname, RTLD_NOLOAD | RTLD_LAZY);
  if (!handle) return false;
  dlclose(handle);
  return handle == dlHandle;
}

void DestroyModuleObjects(void* dlHandle, bool cancelFirst) {
  std::vector<long> ids;
  for (VORCommand* c : S().objects)
    if (InModule(c, dlHandle)) ids.push_back(c->GetEngineData()->id);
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
  s.objects.push_back(command);
  if (data->kind != VOREngineKind_Agent)
    Report(VORHostEvent_CommandCreated, data->id, data->name.ConvertToChar(), "");
}

void Unregister(VORCommand* command) {
  EngineState& s = S();
  VORCommand::EngineData* d = command->GetEngineData();
  EraseValue(s.objects, command);
  for (VORFrmEditor* e : Editors())
    if (Focus(e) == command) SetFocus(e, nullptr);
  if (d->kind != VOREngineKind_Agent)
    Report(VORHostEvent_CommandDestroyed, d->id, d->name.ConvertToChar(), "");
}

VORCommand* FindAlive(const void* address) {
  if (!address) return nullptr;
  for (VORCommand* c : S().objects)
    if (static_cast<const void*>(c) == address) return c;
  return nullptr;
}

void Destroy(VORCommand* command) {
  VORCommand::EngineData* d = command->GetEngineData();
  if (d->destroying) return;
  d->destroying = true;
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
  VORCommand::EngineData* d = DataOf(command);
  Report(VORHostEvent_FocusChanged, d ? d->id : 0, editor->GetName().ConvertToChar(),
         d ? d->name.ConvertToChar() : "");
}

// Takes an editor whose commands are gone out of the host's list of open editors and frees its
// selector and its selection (destroying the selection ends every subscription it holds). The
// caller releases the editor itself.
void CloseEditorParts(VORFrmEditor* editor) {
  VORFrmEditor::Data* data = editor->GetData();
  EraseValue(Editors(), editor);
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
    std::vector<long> ids;
    for (VORCommand* c : s.objects) {
      VORCommand::EngineData* d = c->GetEngineData();
      if (d->editor == editor && d->kind != VOREngineKind_Agent && d->started) ids.push_back(d->id);
    }
    for (long id : ids)
      if (VORCommand* c = FindById(id)) CancelCommand(c, nullptr);
    DestroyWhere([&](VORCommand*, VORCommand::EngineData* d) {
      return d->editor == editor && d->kind != VOREngineKind_Agent;
    });
    for (VORCommand* c : s.objects) {
      VORCommand::EngineData* d = c->GetEngineData();
      if (d->editor != editor || d->kind != VOREngineKind_Agent) continue;
      VORCommand* owner = d->dialog ? d->dialog->OwnerOf(c) : nullptr;
      if (owner && owner->GetEngineData()->editor != editor) d->editor = nullptr;
    }
    DestroyWhere([&](VORCommand*, VORCommand::EngineData* d) { return d->editor == editor; });
  }
  VORFrmEditor::Data* data = editor->GetData();
  if (data->selector) data->selector->SetActivatedCommand(nullptr);
  CloseEditorParts(editor);
  Report(VORHostEvent_EditorClosed, 0, data->name.ConvertToChar(), "");
  if (CurrentEditor() == editor || !IsOpen(CurrentEditor()))
    SetCurrent(Editors().empty() ? nullptr : Editors().back());
  editor->Release();
}

}  // namespace vor_engine

void VORCommandEngine::Pump() {
  EngineState& s = S();
  if (s.inPump) return;
  s.inPump = true;
  // The default command of an editor comes back at most once per name in one pump, so that a
  // default command that ends at once cannot make the pump loop.
  std::vector<std::pair<VORFrmEditor*, std::string>> broughtBack;
  for (int round = 0;; ++round) {
    if (round >= kMaxPumpRounds) {
      VORHost::ReportFault("command engine: the pump does not settle");
      break;
    }
    bool progress = false;
    while (VORCommand* c =
               FirstWhere([](VORCommand*, VORCommand::EngineData* d) { return IsPending(d); })) {
      progress = true;
      Start(c);
    }
    // Agents valuated outside a pick (Accept from a callback, for instance).
    while (VORCommand* c = FirstWhere([](VORCommand* x, VORCommand::EngineData* d) {
             return d->started && !d->destructionRequested && !d->destroying &&
                    StateDriverOf(x) && d->dialog->EvaluationDue(x);
           })) {
      progress = true;
      vor_engine::EditorScope scope(c->GetEditor());
      c->GetEngineData()->dialog->Settle(c);
    }
    while (VORCommand* c = FirstWhere([](VORCommand*, VORCommand::EngineData* d) {
             return d->destructionRequested && !d->destroying;
           })) {
      progress = true;
      vor_engine::Destroy(c);
    }
    if (!s.closeAfterPump.empty()) {
      std::vector<VORFrmEditor*> closing;
      closing.swap(s.closeAfterPump);
      s.inPump = false;
      for (VORFrmEditor* e : closing) vor_engine::CloseEditor(e);
      s.inPump = true;
      progress = true;
    }
    if (FirstWhere([](VORCommand*, VORCommand::EngineData* d) { return IsPending(d); })) continue;
    std::vector<VORFrmEditor*> editors = vor_engine::Editors();
    for (VORFrmEditor* e : editors) {
      if (!vor_engine::IsOpen(e) || vor_engine::Focus(e)) continue;
      const VORString* name = e->GetDefaultCommand();
      if (!name || name->GetLengthInChar() == 0) continue;
      std::pair<VORFrmEditor*, std::string> key(e, name->ConvertToChar());
      bool done = false;
      for (const auto& k : broughtBack)
        if (k == key) done = true;
      if (done) continue;
      broughtBack.push_back(key);
      progress = true;
      BringBackDefault(e, VORString(key.second.c_str()));
    }
    if (!progress) break;
  }
  s.inPump = false;
}

int VORCommandEngine::AliveCount() {
  int n = 0;
  for (VORCommand* c : S().objects)
    if (c->GetEngineData()->kind != VOREngineKind_Agent) ++n;
  return n;
}

VORCommand* VORCommandEngine::Alive(int position) {
  if (position < 0) return nullptr;
  for (VORCommand* c : S().objects) {
    if (c->GetEngineData()->kind == VOREngineKind_Agent) continue;
    if (position-- == 0) return c;
  }
  return nullptr;
}

int VORCommandEngine::IsAlive(const void* command) {
  return vor_engine::FindAlive(command) != nullptr;
}

int VORCommandEngine::PendingCount() {
  int n = 0;
  for (VORCommand* c : S().objects)
    if (IsPending(c->GetEngineData())) ++n;
  return n;
}

// The hooks through which VORHost and the module loader reach the engine.
namespace vor_internal {

void ResetEngine() {
  EngineState& s = S();
  const bool wasPumping = s.inPump;
  s.inPump = true;  // no pump runs while everything is torn down
  DestroyWhere(
      [](VORCommand*, VORCommand::EngineData* d) { return d->kind != VOREngineKind_Agent; });
  DestroyWhere([](VORCommand*, VORCommand::EngineData*) { return true; });
  std::vector<VORFrmEditor*> editors = vor_engine::Editors();
  for (VORFrmEditor* e : editors) {
    vor_engine::CloseEditorParts(e);
    e->Release();
  }
  vor_engine::Editors().clear();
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
