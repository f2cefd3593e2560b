#include "StateDocument.h"

#include <vector>

#include "JsonText.h"
#include "SessionView.h"
#include "SessionExecutor.h"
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

using json_text::Q;

std::string Name(const VORString& name) {
  return name.IsNull() ? std::string() : std::string(name.ConvertToChar());
}

std::string Graph(VORCommand* focused) {
  if (!focused || !focused->IsAKindOf(VORStateCommand::ClassName())) return "null";
  VORStateCommand* command = static_cast<VORStateCommand*>(focused);
  VORDialogState* current = command->GetCurrentState();
  std::string json = "{\"command\":" + Q(Name(command->GetName())) +
                     ",\"current\":" + (current ? Q(Name(current->GetName())) : "null") +
                     ",\"states\":[";
  for (int i = 0; i < command->GetStateCount(); ++i) {
    VORDialogState* state = command->GetState(i);
    if (!state) continue;
    if (json.back() != '[') json += ',';
    json += "{\"name\":" + Q(Name(state->GetName())) + ",\"agents\":[";
    for (int a = 0; a < state->GetAgentCount(); ++a) {
      VORDialogAgent* agent = state->GetAgent(a);
      if (!agent) continue;
      if (json.back() != '[') json += ',';
      json += "{\"id\":" + Q(Name(agent->GetIdentifier())) +
              ",\"valuated\":" + (agent->IsOutputSet() ? "true" : "false") + "}";
    }
    json += "]}";
  }
  json += "],\"transitions\":[";
  for (int i = 0; i < command->GetTransitionCount(); ++i) {
    VORDialogTransition* t = command->GetTransition(i);
    if (!t || !t->GetSource()) continue;
    if (json.back() != '[') json += ',';
    VORDialogCondition* condition = t->GetCondition();
    VORDialogAgent* agent = condition ? condition->GetAgent() : nullptr;
    json += "{\"from\":" + Q(Name(t->GetSource()->GetName())) +
            ",\"to\":" + (t->GetTarget() ? Q(Name(t->GetTarget()->GetName())) : "null") +
            ",\"when\":" + (agent ? Q(Name(agent->GetIdentifier())) : "null") + "}";
  }
  return json + "]}";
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
    VORPLMCoreType coreType = PLMCoreReference;
    VORPLMTypeH handle(type, VORPLMRepositoryName_Null);
    if (handle.IsIRPCType(coreType) == S_OK) core = static_cast<int>(coreType);
  }
  found->Release();
  return core;
}

std::string StateDocument::Build(SessionExecutor* executor, bool allowLoad, long version,
                                 const std::string& models) {
  const SessionView view = SessionView::Read(executor);
  std::string json = "{\"version\":" + std::to_string(version) +
                     ",\"allowLoad\":" + (allowLoad ? "true" : "false") + ",\"editors\":[";
  for (const std::string& name : executor->EditorNames())
    json += (json.back() == '[' ? "" : ",") + Q(name);
  json += "],\"editor\":" + (view.hasEditor ? Q(view.editor) : std::string("null"));
  json += ",\"focus\":" + (view.focused ? Q(view.focus) : std::string("null"));
  json += ",\"default\":" + (view.hasDefault ? Q(view.defaultCommand) : std::string("null"));
  json += ",\"selection\":[";
  for (const std::string& name : view.selection) json += (json.back() == '[' ? "" : ",") + Q(name);
  json += "],\"commands\":[";
  for (const SessionView::Alive& command : view.commands)
    json += std::string(json.back() == '[' ? "" : ",") + "{\"name\":" + Q(command.name) +
            ",\"id\":" + std::to_string(command.id) +
            ",\"focused\":" + (command.focused ? "true" : "false") + "}";

  json += "],\"registered\":[";
  for (int i = 0; i < VORCommandDictionary::AvailableCount(); ++i) {
    const char* key = VORCommandDictionary::AvailableKey(i);
    if (key) json += (json.back() == '[' ? "" : ",") + Q(key);
  }

  json += "],\"models\":[" + models + "],\"paths\":[";
  for (const std::string& name : executor->PathNames()) {
    int core = CoreTypeOf(executor->FindPath(name));
    json += std::string(json.back() == '[' ? "" : ",") + "{\"path\":" + Q(name) +
            ",\"coreType\":" + std::to_string(core) + "}";
  }
  json += "],\"graph\":" + Graph(view.focused) + "}";
  return json;
}

namespace {

// At most this many commands alive are named in a statement's expectations: naming each after
// every statement made a session of N commands N^2 long.
const std::size_t kNamedCommands = 8;
// A selection is checked by its paths' names up to this many bytes of them, else by its size:
// a select of 10^4 parts must not make a line of them after every statement.
const std::size_t kNamedSelectionBytes = 4096;
const std::size_t kNamedSelectionPaths = 256;

}  // namespace

std::string StateDocument::Expectations(SessionExecutor* executor) {
  const SessionView view = SessionView::Read(executor, kNamedSelectionPaths, kNamedCommands + 1);
  std::string commands;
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
  if (whole && names.size() <= kNamedSelectionBytes) selection += names;
  return "expect focus " + (view.focused ? view.focus : std::string("none")) +
         "\nexpect selection" + selection + "\nexpect commands" +
         (commands.empty() ? std::string(" none") : commands) + "\n";
}
