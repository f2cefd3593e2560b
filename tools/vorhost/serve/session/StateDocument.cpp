/*
 * Reports a session's state in two forms: JSON text for the page and short expect lines for the
 * journal. Both start from SessionView::Read. Build reads without limits and adds what the view
 * lacks: the startable commands, the core type of each declared path and the focused command's
 * graph. Expectations caps its reading, so its lines stay short however much is selected or alive.
 */
#include "StateDocument.h"

#include <vector>

#include "JsonText.h"
#include "SessionExecutor.h"
#include "SessionView.h"
#include "TranscriptPrinter.h"
#include "VORCSO.h"
#include "VORCommand.h"
#include "VORCommandDictionary.h"
#include "VORCommandEngine.h"
#include "VORCommandSelector.h"
#include "VORDialogAgent.h"
#include "VORDialogCondition.h"
#include "VORDialogState.h"
#include "VORDialogTransition.h"
#include "VORFrmEditor.h"
#include "VORIZEPNavObjDesc.h"
#include "VORPLMCoreType.h"
#include "VORPLMID.h"
#include "VORPLMRepositoryName.h"
#include "VORPLMTypeH.h"
#include "VORPLMTypeId.h"
#include "VORPathElement.h"
#include "VORStateCommand.h"

namespace {

using json_text::Document;
using json_text::Dump;

std::string Name(const VORString& name) {
  return name.IsNull() ? std::string() : std::string(name.ConvertToChar());
}

// Gives JSON null unless the focused command is a state command; the kind check must come before
// the static_cast, which checks nothing itself.
Document Graph(VORCommand* focused) {
  if (!focused || !focused->IsAKindOf(VORStateCommand::ClassName())) return nullptr;
  VORStateCommand* command = static_cast<VORStateCommand*>(focused);
  VORDialogState* current = command->GetCurrentState();
  Document graph;
  graph["command"] = Name(command->GetName());
  graph["current"] = current ? Document(Name(current->GetName())) : Document(nullptr);
  // The reference points into graph, whose ordered object keeps its members in a vector: adding
  // another key may move them, so states must not be used once "transitions" is added.
  Document& states = graph["states"] = Document::array();
  for (int i = 0; i < command->GetStateCount(); ++i) {
    VORDialogState* state = command->GetState(i);
    if (!state) continue;
    Document agents = Document::array();
    for (int a = 0; a < state->GetAgentCount(); ++a) {
      VORDialogAgent* agent = state->GetAgent(a);
      if (agent)
        agents.push_back(
            {{"id", Name(agent->GetIdentifier())}, {"valuated", agent->IsOutputSet() != 0}});
    }
    states.push_back({{"name", Name(state->GetName())}, {"agents", std::move(agents)}});
  }
  Document& transitions = graph["transitions"] = Document::array();
  for (int i = 0; i < command->GetTransitionCount(); ++i) {
    VORDialogTransition* t = command->GetTransition(i);
    // A transition without a source is left out; one without a target stays, with a null "to", and
    // one without a condition or agent has a null "when".
    if (!t || !t->GetSource()) continue;
    VORDialogCondition* condition = t->GetCondition();
    VORDialogAgent* agent = condition ? condition->GetAgent() : nullptr;
    transitions.push_back(
        {{"from", Name(t->GetSource()->GetName())},
         {"to", t->GetTarget() ? Document(Name(t->GetTarget()->GetName())) : Document(nullptr)},
         {"when", agent ? Document(Name(agent->GetIdentifier())) : Document(nullptr)}});
  }
  return graph;
}

}  // namespace

int StateDocument::CoreTypeOf(VORPathElement* path) {
  if (!path) return -1;
  VORBaseUnknown* found = path->SearchInterface(IID_VORIZEPNavObjDesc);
  if (!found) return -1;
  int core = -1;
  VORPLMID id;
  VORPLMTypeId type;
  if (SUCCEEDED(static_cast<VORIZEPNavObjDesc*>(found)->GetNavObjectID(id)) &&
      SUCCEEDED(id.GetType(type))) {
    // Only a start value for the call to overwrite: core stays -1 unless the answer is exactly
    // S_OK, so another success code such as S_FALSE gives no type either.
    VORPLMCoreType coreType = PLMCoreReference;
    VORPLMTypeH handle(type, VORPLMRepositoryName_Null);
    if (handle.IsIRPCType(coreType) == S_OK) core = static_cast<int>(coreType);
  }
  // No return lies between the search and this line, so the interface is released whichever call
  // above failed.
  found->Release();
  return core;
}

std::string StateDocument::Build(SessionExecutor* executor, bool allowLoad, long version,
                                 const Document& models, const Document& starting) {
  const SessionView view = SessionView::Read(executor);
  // Null says there is none, which keeps that case apart from one whose name is empty.
  auto nameOrNull = [](bool present, const std::string& name) {
    return present ? Document(name) : Document(nullptr);
  };
  Document state;
  state["version"] = version;
  state["allowLoad"] = allowLoad;
  state["starting"] = starting;
  state["editors"] = executor->EditorNames();
  state["editor"] = nameOrNull(view.hasEditor, view.editor);
  state["focus"] = nameOrNull(view.focused != nullptr, view.focus);
  state["default"] = nameOrNull(view.hasDefault, view.defaultCommand);
  state["selection"] = view.selection;
  // As in Graph, each array is filled before the next key is added to state, which may move it.
  Document& commands = state["commands"] = Document::array();
  for (const SessionView::Alive& command : view.commands)
    commands.push_back({{"name", command.name}, {"id", command.id}, {"focused", command.focused}});
  Document& registered = state["registered"] = Document::array();
  for (int i = 0; i < VORCommandDictionary::AvailableCount(); ++i)
    if (const char* key = VORCommandDictionary::AvailableKey(i)) registered.push_back(key);
  state["models"] = models.is_array() ? models : Document::array();
  Document& paths = state["paths"] = Document::array();
  for (const std::string& name : executor->PathNames())
    paths.push_back({{"path", name}, {"coreType", CoreTypeOf(executor->FindPath(name))}});
  state["graph"] = Graph(view.focused);
  return Dump(state);
}

namespace {

// At most this many commands alive are named in a statement's expectations: naming each after
// every statement made a session of N commands N^2 long.
const std::size_t kNamedCommands = 8;
// A selection is checked by its paths' names up to this many bytes of them, else by its size:
// a select of 10^4 parts must not make a line of them after every statement.
const std::size_t kNamedSelectionBytes = 4096;
// A selection of 257 paths comes back with 256 names and a size of 257, so Expectations sees that
// the names are not whole and writes the size alone.
const std::size_t kNamedSelectionPaths = 256;

}  // namespace

std::string StateDocument::Expectations(SessionExecutor* executor) {
  const SessionView view = SessionView::Read(executor, kNamedSelectionPaths, kNamedCommands);
  std::string commands;
  // Nine alive give " 9", two give their names, and none leaves the text empty, which becomes "
  // none" at the end.
  if (static_cast<std::size_t>(view.aliveCount) > kNamedCommands)
    commands = " " + std::to_string(view.aliveCount);
  else
    for (const SessionView::Alive& command : view.commands) commands += " " + command.name;
  std::string selection = " " + std::to_string(view.selectionSize);
  std::string names;
  for (const std::string& name : view.selection) {
    // A path the session cannot name (none of its own) leaves the check to the count.
    if (name.empty()) {
      names.clear();
      break;
    }
    names += " " + name;
  }
  const bool whole = view.selection.size() == static_cast<std::size_t>(view.selectionSize);
  // The spaces count too: 256 names of 15 bytes make 4096 bytes and are still written; one byte
  // more leaves only the size.
  if (whole && names.size() <= kNamedSelectionBytes) selection += names;
  return "expect focus " + (view.focused ? view.focus : std::string("none")) +
         "\nexpect selection" + selection + "\nexpect commands" +
         (commands.empty() ? std::string(" none") : commands) + "\n";
}
