/*
 * Writes the session's state as one JSON object, built up by appending to a string. Build starts
 * at the current editor and walks to its command selector, the focused command and the selection,
 * then adds the alive and registered commands and what the executor knows by name. Graph expands
 * the focused command's dialog states and transitions, and CoreTypeOf classifies each named path.
 * A part that is absent shows as null, an empty array or -1, so the top-level keys stay the same
 * whatever the host is doing.
 */
#include "StateDocument.h"

#include <vector>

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

std::string Q(const std::string& text) {
  return TranscriptPrinter::Quoted(text);
}

// A null string becomes an empty one, so callers can pass the result straight to Q without a check
// of their own.
std::string Name(const VORString& name) {
  return name.IsNull() ? std::string() : std::string(name.ConvertToChar());
}

// Gives the text null when no command is focused or the focused one is not a state command; the
// kind check is what makes the cast below it valid.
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
    // A comma is due unless the last character is the '[' that opened the array. Testing the text
    // rather than the index matters because null entries are skipped: with entries A, null, C the
    // result is A,C, with no stray comma.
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
    // A transition without a source state has nothing to start from and is left out, while one
    // without a target stays, with "to" null.
    if (!t || !t->GetSource()) continue;
    if (json.back() != '[') json += ',';
    // "when" names the agent that the condition itself holds; it is null when there is no
    // condition or the condition gives no agent.
    VORDialogCondition* condition = t->GetCondition();
    VORDialogAgent* agent = condition ? condition->GetAgent() : nullptr;
    json += "{\"from\":" + Q(Name(t->GetSource()->GetName())) +
            ",\"to\":" + (t->GetTarget() ? Q(Name(t->GetTarget()->GetName())) : "null") +
            ",\"when\":" + (agent ? Q(Name(agent->GetIdentifier())) : "null") + "}";
  }
  return json + "]}";
}

}  // namespace

// Goes from the path to its navigation object, to that object's id, to the id's type, and asks the
// type for its core type. Gives -1 as soon as one step fails, a null path included, so callers can
// pass a lookup's result unchecked.
int StateDocument::CoreTypeOf(VORPathElement* path) {
  if (!path) return -1;
  VORBaseUnknown* found = path->SearchInterface(IID_VORIZEPNavObjDesc);
  if (!found) return -1;
  int core = -1;
  VORPLMID id;
  VORPLMTypeId type;
  if (SUCCEEDED(static_cast<VORIZEPNavObjDesc*>(found)->GetNavObjectID(id)) &&
      SUCCEEDED(id.GetType(type))) {
    // The initial value is only a placeholder: it reaches the result only if IsIRPCType answers
    // exactly S_OK, so another success code still leaves -1.
    VORPLMCoreType coreType = PLMCoreReference;
    VORPLMTypeH handle(type, VORPLMRepositoryName_Null);
    if (handle.IsIRPCType(coreType) == S_OK) core = static_cast<int>(coreType);
  }
  // The interface found above is held until here, whether or not the type was read; an early
  // return added in between would leak it.
  found->Release();
  return core;
}

// The editor may be missing, but executor is used unconditionally and must not be null. The models
// text goes in as it is, so it must already be JSON elements separated by commas, or empty.
std::string StateDocument::Build(SessionExecutor* executor, bool allowLoad, long version,
                                 const std::string& models) {
  VORFrmEditor* editor = VORFrmEditor::GetCurrentEditor();
  VORCommandSelector* selector = editor ? editor->GetCommandSelector() : nullptr;
  VORCommand* focused = selector ? selector->GetActivatedCommand() : nullptr;
  const VORString* defaultCommand = editor ? editor->GetDefaultCommand() : nullptr;

  std::string json = "{\"version\":" + std::to_string(version) +
                     ",\"allowLoad\":" + (allowLoad ? "true" : "false") + ",\"editors\":[";
  for (const std::string& name : executor->EditorNames())
    json += (json.back() == '[' ? "" : ",") + Q(name);
  json += "],\"editor\":" + (editor ? Q(Name(editor->GetName())) : std::string("null"));
  json += ",\"focus\":" + (focused ? Q(Name(focused->GetName())) : std::string("null"));
  json += ",\"default\":" +
          (defaultCommand && !defaultCommand->IsNull() && defaultCommand->GetLengthInChar() > 0
               ? Q(Name(*defaultCommand))
               : std::string("null"));

  json += ",\"selection\":[";
  VORCSO* cso = editor ? editor->GetCSO() : nullptr;
  // The selection is indexed from 1 to GetSize inclusive, unlike the other lists here; without an
  // editor or selection the loop does not run.
  for (int i = 1; cso && i <= cso->GetSize(); ++i) {
    std::string name = executor->NameOfPath(cso->GetElement(i));
    json += (json.back() == '[' ? "" : ",") + Q(name);
  }

  json += "],\"commands\":[";
  for (int i = 0; i < VORCommandEngine::AliveCount(); ++i) {
    VORCommand* command = VORCommandEngine::Alive(i);
    if (!command) continue;
    // The conversion to std::string is needed since the operands on both sides of the + are
    // otherwise plain character pointers, which cannot be added.
    json += std::string(json.back() == '[' ? "" : ",") +
            "{\"name\":" + Q(Name(command->GetName())) +
            ",\"id\":" + std::to_string(command->GetCommandId()) +
            ",\"focused\":" + (command == focused ? "true" : "false") + "}";
  }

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
  json += "],\"graph\":" + Graph(focused) + "}";
  return json;
}
