/*
 * Runs a session's parsed statements against the host, one Execute call for one statement. Names
 * declared by the session are kept in tables that later statements look up, so a type, object or
 * path must be declared before it is used. User actions go through VORHostInput, and expectations
 * compare the host's state, or the event log since the last mark, with what the statement asks. A
 * statement that cannot be carried out gives Failed, an expectation that does not hold gives
 * Unmet. Finish, which the destructor calls too, lets go of everything in an order that respects
 * who refers to whom.
 */
#include "SessionExecutor.h"

#include <algorithm>

#include <cstdlib>

#include "EventLog.h"
#include "ModuleLocator.h"
#include "SessionObjectBuilder.h"
#include "SessionParser.h"
#include "SessionWords.h"
#include "TranscriptPrinter.h"
#include "VORCSO.h"
#include "VORCommand.h"
#include "VORCommandDictionary.h"
#include "VORCommandEngine.h"
#include "VORCommandSelector.h"
#include "VORComponentAllocator.h"
#include "VOREventStream.h"
#include "VORFrmEditor.h"
#include "VORHost.h"
#include "VORHostInput.h"
#include "VORModuleLoader.h"
#include "VORPLMTypeRegistry.h"
#include "VORPathElement.h"

namespace {

// The symbol a module exports to let a session close the panel it opened last: gives 1 when it
// closed one, 0 when it has none open.
const char kClosePanelSymbol[] = "VORHostClosePanel";
// The signature a module's exported function must have; nothing checks it when the symbol is
// resolved.
typedef int (*ClosePanelFunction)();

// KindNamed and KindNames walk the kinds from 0 up to this one, so it must stay the last of the
// enumeration: a kind added after it could not be named in an 'expect event' line.
const VORHostEventKind kLastKind = VORHostEvent_Report;

// A name as a message quotes it: a readable prefix, control bytes escaped.
std::string Quote(const std::string& name) {
  return "'" + SessionWords::Shown(name) + "'";
}

// A missing, null or empty name reads as 'none', the word the expectation on the default command
// compares with.
std::string NameOrNone(const VORString* name) {
  return name && !name->IsNull() && name->GetLengthInChar() > 0 ? name->ConvertToChar() : "none";
}

// Null when there is no editor, no selector or no activated command; to an expectation these are
// all the same, no focus.
VORCommand* FocusedCommand() {
  VORFrmEditor* editor = VORFrmEditor::GetCurrentEditor();
  if (!editor) return nullptr;
  VORCommandSelector* selector = editor->GetCommandSelector();
  return selector ? selector->GetActivatedCommand() : nullptr;
}

// Names in the engine's order with one space between them. Expect builds its wanted text in the
// same form and compares the two strings, so the separator must be the same in both places.
std::string AliveNames() {
  std::string names;
  for (int i = 0; i < VORCommandEngine::AliveCount(); ++i) {
    VORCommand* command = VORCommandEngine::Alive(i);
    if (!command) continue;
    if (!names.empty()) names += ' ';
    names += command->GetName().ConvertToChar();
  }
  return names.empty() ? "none" : names;
}

// The kind named name ("command-created"...); false when there is none.
bool KindNamed(const std::string& name, VORHostEventKind* kind) {
  for (int k = 0; k <= kLastKind; ++k) {
    if (name == VOREventStream::KindName(static_cast<VORHostEventKind>(k))) {
      *kind = static_cast<VORHostEventKind>(k);
      return true;
    }
  }
  return false;
}

std::string KindNames() {
  std::string names;
  for (int k = 0; k <= kLastKind; ++k) {
    if (k) names += ", ";
    names += VOREventStream::KindName(static_cast<VORHostEventKind>(k));
  }
  return names;
}

}  // namespace

// The marks are taken here, so that 'expect live' in a session without a 'mark' line counts from
// the executor's start and not from the start of the process.
SessionExecutor::SessionExecutor(TranscriptPrinter* printer, EventLog* log)
    : _printer(printer),
      _log(log),
      _liveMark(VORComponentAllocator::LiveComponents()),
      _madeMark(VORComponentAllocator::MadeCount()) {
  // An 'expect live' that fails names the classes still alive.
  VORComponentAllocator::TrackClasses(1);
}

SessionExecutor::~SessionExecutor() {
  Finish();
}

// Dispatches on the verb. Most handlers check their names before they touch the host, so that a
// mistyped name leaves its state as it was.
SessionExecutor::Result SessionExecutor::Execute(const SessionStatement& s, std::string* message) {
  // Cleared for every statement: Import hands this flag's address to the importer, and a
  // cancellation meant for an earlier statement must not end this one.
  _cancelled = false;
  switch (s.verb) {
    case SessionVerb::Type:
      return DeclareType(s, message);
    case SessionVerb::Object:
      return DeclareObject(s, message);
    case SessionVerb::Path:
      return DeclarePath(s, message);
    case SessionVerb::Editor:
      return OpenEditor(s, message);
    case SessionVerb::Switch:
      return SwitchEditor(s, message);
    case SessionVerb::Default:
      return SetDefault(s, message);
    case SessionVerb::Start:
      return Start(s, message);
    case SessionVerb::Pick:
      return Pick(s, message);
    case SessionVerb::Select:
    case SessionVerb::SelectAdd:
    case SessionVerb::SelectClear:
      return Select(s, message);
    case SessionVerb::Cancel:
      return Cancel(s, message);
    case SessionVerb::ClosePanel:
      return ClosePanel(message);
    case SessionVerb::CloseEditor:
      return CloseEditor(s, message);
    case SessionVerb::Load:
      // A bare name is found beside vorhost; a path, as every file a session names, beside it.
      return LoadModule(s.name.find('/') == std::string::npos ? s.name : InBaseFolder(s.name),
                        message);
    case SessionVerb::Unload:
      return UnloadModule(s.name, message);
    case SessionVerb::Mark:
      Mark();
      // Kept beside the marks only so that LiveDetail can name the line it counts from.
      _markLine = s.line;
      return Done;
    case SessionVerb::Echo:
      _printer->Note(s.text);
      return Done;
    case SessionVerb::Expect:
      return Expect(s, message);
    case SessionVerb::Help:
      return Help(s, message);
    case SessionVerb::Fail:
      // 'fail 0' resets both ways of failing, the single allocation and all from the nth on,
      // because either may have been asked for before.
      if (s.value == 0) {
        VORComponentAllocator::FailNthAllocation(0);
        VORComponentAllocator::FailFromNthAllocation(0);
      } else if (s.from) {
        VORComponentAllocator::FailFromNthAllocation(s.value);
      } else {
        VORComponentAllocator::FailNthAllocation(s.value);
      }
      return Done;
    case SessionVerb::Quit:
      return Quit;
    case SessionVerb::Import:
      return Import(s, message);
    case SessionVerb::Tree: {
      std::vector<std::string> lines;
      // The lines are gathered first and printed only on success, so a failed 'tree' leaves no
      // half of a listing in the transcript.
      if (!_imports.Tree(s.name, s.wholePaths, &lines, message)) return Failed;
      for (const std::string& line : lines) _printer->Note(line);
      return Done;
    }
    case SessionVerb::Unimport:
      return _imports.Unimport(s.name, message) ? Done : Failed;
    case SessionVerb::Reload:
      *message = "expected 'reload' in vorhost serve, which reloads the modules it was given";
      return Failed;
  }
  *message = "expected a verb";
  return Failed;
}

SessionExecutor::Result SessionExecutor::DeclareType(const SessionStatement& s,
                                                     std::string* message) {
  if (_types.count(s.name)) {
    *message = "expected a new type name, found " + Quote(s.name) + ", declared before";
    return Failed;
  }
  // A core type is declared with the number the statement gives, any other by name alone.
  HRESULT hr = s.core
                   ? VORPLMTypeRegistry::DeclareCoreType(s.name.c_str(), static_cast<int>(s.value))
                   : VORPLMTypeRegistry::DeclareType(s.name.c_str());
  if (FAILED(hr)) {
    *message = "expected the host to take type " + Quote(s.name) + ", but it refused it";
    return Failed;
  }
  // Recorded only once the host has taken the type: after a refusal the name is still free, and
  // 'desc' does not accept it.
  _types.insert(s.name);
  return Done;
}

SessionExecutor::Result SessionExecutor::DeclareObject(const SessionStatement& s,
                                                       std::string* message) {
  if (_objects.count(s.name)) {
    *message = "expected a new object name, found " + Quote(s.name) + ", declared before";
    return Failed;
  }
  // Checked before the object is built, so that the message can tell a missing type from missing
  // memory.
  if (s.descriptor && !_types.count(s.descriptorType)) {
    *message = "expected a declared type after 'desc', found " + Quote(s.descriptorType) +
               " (declare it first with 'type " + SessionWords::Shown(s.descriptorType) + " ...')";
    return Failed;
  }
  VORBaseUnknown* object = SessionObjectBuilder::Build(s);
  if (!object) {
    *message = "expected memory for object " + Quote(s.name) + ", found none";
    return Failed;
  }
  // The table holds the session's reference on the object until Finish releases it.
  _objects[s.name] = object;
  return Done;
}

SessionExecutor::Result SessionExecutor::DeclarePath(const SessionStatement& s,
                                                     std::string* message) {
  if (_paths.count(s.name)) {
    *message = "expected a new path name, found " + Quote(s.name) + ", declared before";
    return Failed;
  }
  // All names are checked before the path is made: a failure then leaves nothing to release, and
  // the lookups with [] below cannot slip a null entry into the table of objects.
  for (const std::string& name : s.names) {
    if (!_objects.count(name)) {
      *message = "expected a declared object in the path, found " + Quote(name);
      return Failed;
    }
  }
  VORPathElement* path = new VORPathElement();
  if (!path) {
    *message = "expected memory for path " + Quote(s.name) + ", found none";
    return Failed;
  }
  for (const std::string& name : s.names) path->AddChildElement(_objects[name]);
  _paths[s.name] = path;
  // The way back from pointer to name, which NameOfPath needs when it names the paths in a
  // selection. Both tables must change together, or a selection would show a declared path under
  // the wrong name.
  _pathNames[path] = s.name;
  return Done;
}

SessionExecutor::Result SessionExecutor::OpenEditor(const SessionStatement& s,
                                                    std::string* message) {
  if (VORHostInput::FindEditor(s.name.c_str())) {
    *message = "expected a new editor name, found " + Quote(s.name) + ", open already";
    return Failed;
  }
  // Tested before the editor opens, so that a command that cannot be created does not leave an
  // editor behind.
  if (!s.defaultCommand.empty() && !RequireCommand(s.defaultCommand, message)) return Failed;
  VORFrmEditor* editor = VORHostInput::OpenEditor(
      s.name.c_str(), s.defaultCommand.empty() ? nullptr : s.defaultCommand.c_str());
  if (!editor) {
    *message = "expected the host to open editor " + Quote(s.name) + ", but it did not";
    return Failed;
  }
  // Kept in the order of opening, by name and not by pointer; Finish looks the names up again,
  // since an editor may have gone by then.
  _editors.push_back(s.name);
  return Done;
}

SessionExecutor::Result SessionExecutor::SwitchEditor(const SessionStatement& s,
                                                      std::string* message) {
  VORFrmEditor* editor = VORHostInput::FindEditor(s.name.c_str());
  if (!editor) {
    *message = "expected an open editor, found " + Quote(s.name);
    return Failed;
  }
  VORHostInput::SetCurrentEditor(editor);
  return Done;
}

SessionExecutor::Result SessionExecutor::SetDefault(const SessionStatement& s,
                                                    std::string* message) {
  VORFrmEditor* editor = RequireEditor(message);
  if (!editor) return Failed;
  if (!s.none && !RequireCommand(s.name, message)) return Failed;
  // An empty string stands for no default command, which NameOrNone reports as 'none'.
  editor->SetDefaultCommand(s.none ? VORString() : VORString(s.name.c_str()));
  // A new default command comes back at once when nothing holds the focus.
  VORCommandEngine::Pump();
  return Done;
}

SessionExecutor::Result SessionExecutor::Start(const SessionStatement& s, std::string* message) {
  if (!RequireEditor(message)) return Failed;
  if (!RequireCommand(s.name, message)) return Failed;
  // Compared after a failed start to tell a failure the session injected from a real one: a count
  // that goes from 2 to 3 gives a note and Done, a count that stays at 2 gives Failed.
  long injected = VORComponentAllocator::InjectedFailures();
  // The text lives as long as the session: a command that keeps the pointer finds it still there.
  if (s.argument) _arguments.push_back(s.text);
  if (FAILED(VORHostInput::StartCommand(
          s.name.c_str(), s.argument ? const_cast<char*>(_arguments.back().c_str()) : nullptr))) {
    // A factory without memory because the session asked for it is what the session tests.
    if (VORComponentAllocator::InjectedFailures() != injected) {
      _printer->Note("   (the command could not be allocated)");
      return Done;
    }
    *message = "expected command " + Quote(s.name) + " to be created, but its factory gave none";
    return Failed;
  }
  return Done;
}

SessionExecutor::Result SessionExecutor::Pick(const SessionStatement& s, std::string* message) {
  if (!RequireEditor(message)) return Failed;
  VORPathElement* path = RequirePath(s.name, message);
  if (!path) return Failed;
  // A refused pick is a result the session may want to see, so it is noted and the statement still
  // succeeds; only an unknown path or a missing editor fails it.
  if (!VORHostInput::Pick(path, s.add ? 1 : 0)) _printer->Note("   (the pick was not taken)");
  return Done;
}

SessionExecutor::Result SessionExecutor::Select(const SessionStatement& s, std::string* message) {
  if (!RequireEditor(message)) return Failed;
  if (s.verb == SessionVerb::SelectClear) {
    VORHostInput::ClearSelection();
    return Done;
  }
  // All names are resolved before the selection is touched, so one unknown path leaves it as it
  // was.
  std::vector<VORPathElement*> paths;
  for (const std::string& name : s.names) {
    VORPathElement* path = RequirePath(name, message);
    if (!path) return Failed;
    paths.push_back(path);
  }
  if (s.verb == SessionVerb::SelectAdd) {
    // One line is one change of the selection: what it holds, then the new paths (the
    // selection skips those it holds already).
    VORFrmEditor* editor = VORFrmEditor::GetCurrentEditor();
    VORCSO* cso = editor ? editor->GetCSO() : nullptr;
    std::vector<VORPathElement*> held;
    // The selection counts its elements from 1. With A and B held, adding C hands A, B, C to the
    // host in a single call.
    for (int i = 1; cso && i <= cso->GetSize(); ++i) held.push_back(cso->GetElement(i));
    paths.insert(paths.begin(), held.begin(), held.end());
  }
  VORHostInput::Select(paths.data(), static_cast<int>(paths.size()));
  return Done;
}

SessionExecutor::Result SessionExecutor::Cancel(const SessionStatement& s, std::string* message) {
  if (!RequireEditor(message)) return Failed;
  if (!s.name.empty()) {
    // The newest command of that name: a shared command beside the focus, say.
    for (int i = VORCommandEngine::AliveCount() - 1; i >= 0; --i) {
      VORCommand* command = VORCommandEngine::Alive(i);
      if (command && command->GetName() == s.name.c_str()) {
        VORHostInput::CancelCommand(command->GetCommandId());
        return Done;
      }
    }
    *message = "expected a live command (" + AliveNames() + "), found " + Quote(s.name);
    return Failed;
  }
  // With no name given and nothing in focus, a cancel is noted and not counted as a failure,
  // unlike a cancel of a named command that is not alive.
  if (!VORHostInput::CancelFocused()) _printer->Note("   (no command holds the focus)");
  return Done;
}

SessionExecutor::Result SessionExecutor::ClosePanel(std::string* message) {
  // The module loaded last is asked first: its panel is the most likely one on top.
  for (auto it = _modules.rbegin(); it != _modules.rend(); ++it) {
    void* address = nullptr;
    // A module need not export the function; one that does not is passed over.
    if (FAILED(VORModuleLoader::Resolve(it->handle, kClosePanelSymbol, &address)) || !address)
      continue;
    ClosePanelFunction closePanel = reinterpret_cast<ClosePanelFunction>(address);
    // Zero means that this module has no panel open, so the next one is asked. The loop ends at
    // the first that closed one: one statement closes at most one panel.
    if (closePanel()) {
      // Closing a panel is user input: the engine settles what the panel's command asked for.
      VORCommandEngine::Pump();
      return Done;
    }
  }
  *message = "expected an open panel, found none";
  return Failed;
}

SessionExecutor::Result SessionExecutor::CloseEditor(const SessionStatement& s,
                                                     std::string* message) {
  VORFrmEditor* editor = nullptr;
  if (s.name.empty()) {
    editor = RequireEditor(message);
    if (!editor) return Failed;
  } else {
    editor = VORHostInput::FindEditor(s.name.c_str());
    if (!editor) {
      *message = "expected an open editor, found " + Quote(s.name);
      return Failed;
    }
  }
  // Copied before the close, since the editor must not be asked for its name afterwards.
  std::string name = editor->GetName().ConvertToChar();
  VORHostInput::CloseEditor(editor);
  // Takes the name off the list that Finish closes. An editor that this session did not open is
  // not on the list, and then nothing is removed.
  for (auto it = _editors.begin(); it != _editors.end(); ++it) {
    if (*it == name) {
      _editors.erase(it);
      break;
    }
  }
  return Done;
}

SessionExecutor::Result SessionExecutor::LoadModule(const std::string& module,
                                                    std::string* message) {
  std::string looked;
  std::string path = ModuleLocator::Find(module, &looked);
  if (path.empty()) {
    *message = "expected a module file, found none for " + Quote(module) + " (looked at " +
               SessionWords::Shown(looked, 300) + ")";
    return Failed;
  }
  std::string name = ModuleLocator::NameOf(path);
  // Resolves links and relative parts, so that two spellings of one file compare equal; when that
  // fails, the path as found is compared instead.
  char* resolved = realpath(path.c_str(), nullptr);
  const std::string file = resolved ? resolved : path;
  std::free(resolved);
  // The same file again is harmless and succeeds without a second load. The same name from another
  // file is refused, because UnloadModule finds a module by its name alone and could not tell the
  // two apart.
  for (const LoadedModule& loaded : _modules) {
    if (loaded.file == file) {
      // The module under test, loaded by the runner and named by the session too: one module.
      _printer->Note("   (module " + SessionWords::Shown(name, 200) + " is loaded already, from " +
                     SessionWords::Shown(file, 300) + ")");
      return Done;
    }
    if (loaded.name == name) {
      *message = "expected a module that is not loaded, found " + Quote(name) +
                 " loaded already from another file, " + SessionWords::Shown(loaded.file, 300);
      return Failed;
    }
  }
  int handle = 0;
  // A zero handle counts as a failure even when the call reports success.
  if (FAILED(VORModuleLoader::Load(path.c_str(), &handle)) || handle == 0) {
    *message = std::string("expected a module that loads, found: ") +
               SessionWords::Shown(VORModuleLoader::LastError(), 300);
    return Failed;
  }
  // The order of loading matters later: ClosePanel asks the newest module first, and Finish
  // unloads in reverse.
  _modules.push_back(LoadedModule{name, handle, file});
  VORCommandEngine::Pump();
  return Done;
}

SessionExecutor::Result SessionExecutor::UnloadModule(const std::string& module,
                                                      std::string* message) {
  // Reduced to the short name that LoadModule stored, so a module loaded by path can be unloaded
  // by that path or by its name: 'path/libN.so' and 'N' both find N.
  std::string name = ModuleLocator::NameOf(module);
  for (auto it = _modules.begin(); it != _modules.end(); ++it) {
    if (it->name != name) continue;
    // The handle is copied because erasing the entry ends the iterator. The entry goes before the
    // unload, so Finish does not try the same handle a second time, even after a refusal.
    int handle = it->handle;
    _modules.erase(it);
    if (FAILED(VORModuleLoader::Unload(handle))) {
      *message = "expected module " + Quote(name) + " to unload, but the loader refused";
      return Failed;
    }
    VORCommandEngine::Pump();
    return Done;
  }
  std::string loaded;
  for (const LoadedModule& entry : _modules) loaded += (loaded.empty() ? "" : ", ") + entry.name;
  *message = "expected a loaded module (" + (loaded.empty() ? std::string("none is") : loaded) +
             "), found " + Quote(module);
  return Failed;
}

SessionExecutor::Result SessionExecutor::Help(const SessionStatement& s, std::string* message) {
  if (!s.name.empty()) {
    // Null means that no verb has this name, which is the only way 'help' can fail.
    const char* synopsis = SessionParser::SynopsisOf(s.name);
    if (!synopsis) {
      *message = "expected a verb after 'help', found " + Quote(s.name);
      return Failed;
    }
    _printer->Note(synopsis);
    return Done;
  }
  std::string text = "Verbs (one statement a line, '#' starts a comment):\n";
  for (int i = 0; i < SessionParser::VerbCount(); ++i) {
    text += "  ";
    // Copied character by character to indent the further lines of a synopsis like its first:
    // 'a\nb' comes out as two lines, both starting with two spaces.
    for (const char* c = SessionParser::VerbSynopsis(i); *c; ++c)
      text += *c == '\n' ? std::string("\n  ") : std::string(1, *c);
    text += "\n";
  }
  text += "Commands that can be started now:";
  for (int i = 0; i < VORCommandDictionary::AvailableCount(); ++i)
    text += std::string(" ") + VORCommandDictionary::AvailableKey(i);
  _printer->Note(text);
  return Done;
}

// Every case fills in what was found and whether that meets the statement; the common end prints
// it and makes the message. Reading the state in one place keeps the transcript and the message in
// agreement.
SessionExecutor::Result SessionExecutor::Expect(const SessionStatement& s, std::string* message) {
  // Drops the 7 characters of 'expect ', so that 'expect focus none' is shown as 'focus none' and
  // the message does not say 'expected expect'.
  std::string what = s.source.compare(0, 7, "expect ") == 0 ? s.source.substr(7) : s.source;
  std::string found;
  bool met = false;
  switch (s.expectation) {
    case SessionExpectation::Focus: {
      VORCommand* focused = FocusedCommand();
      found = focused ? focused->GetName().ConvertToChar() : "none";
      // A named command is compared only when one has the focus; the placeholder text 'none' can
      // therefore not pass for a command's name.
      met = s.none ? found == "none" : (focused && found == s.name);
      break;
    }
    case SessionExpectation::Default: {
      VORFrmEditor* editor = VORFrmEditor::GetCurrentEditor();
      found = editor ? NameOrNone(editor->GetDefaultCommand()) : "no editor";
      met = s.none ? found == "none" : found == s.name;
      break;
    }
    case SessionExpectation::Editor: {
      VORFrmEditor* editor = VORFrmEditor::GetCurrentEditor();
      found = editor ? editor->GetName().ConvertToChar() : "none";
      met = s.none ? !editor : (editor && found == s.name);
      break;
    }
    case SessionExpectation::Commands: {
      // The engine keeps the count: a met 'expect commands N' or 'none' names no command, so that
      // beside 10^4 commands alive it does not build their names.
      const int alive = VORCommandEngine::AliveCount();
      if (s.counted) {
        met = alive == s.count;
        found = std::to_string(alive);
        if (!met) found += " (" + AliveNames() + ")";
      } else if (s.none) {
        met = alive == 0;
        found = met ? "none" : AliveNames();
      } else {
        // The order counts here, unlike in a selection: with 'A B' alive, a statement that lists B
        // before A is not met.
        found = AliveNames();
        std::string wanted;
        for (const std::string& name : s.names) wanted += (wanted.empty() ? "" : " ") + name;
        met = wanted == found;
      }
      break;
    }
    case SessionExpectation::Selection: {
      VORFrmEditor* editor = VORFrmEditor::GetCurrentEditor();
      VORCSO* cso = editor ? editor->GetCSO() : nullptr;
      long size = cso ? cso->GetSize() : 0;
      found = std::to_string(size);
      // The size is checked first, and names are compared only when it fits. With 3 paths selected
      // where 2 are expected, the answer is just '3'.
      met = size == s.count;
      if (met && !s.names.empty()) {
        // By name, as a set: the order of a selection is not what a session checks.
        std::vector<std::string> selected;
        for (int i = 1; i <= size; ++i) selected.push_back(NameOfPath(cso->GetElement(i)));
        std::vector<std::string> expected = s.names;
        // Sorting copies of both lists removes the order but keeps repeats, so a name listed twice
        // must also be selected twice.
        std::sort(selected.begin(), selected.end());
        std::sort(expected.begin(), expected.end());
        met = selected == expected;
        if (!met) {
          found = "";
          for (const std::string& name : selected)
            found += (found.empty() ? "" : " ") + SessionWords::ShownPath(name);
        }
      }
      break;
    }
    case SessionExpectation::Live: {
      // A difference, not a total: with 40 alive at the mark and 43 now it is 3, and it goes below
      // zero when more was released than made.
      long live = VORComponentAllocator::LiveComponents() - _liveMark;
      found = std::to_string(live);
      met = live == s.count;
      if (!met) found += LiveDetail(live);
      break;
    }
    case SessionExpectation::Faults: {
      // The host's own count, for which Mark keeps no starting point: a 'mark' line does not make
      // this executor count faults anew.
      long faults = VORHost::FaultCount();
      found = std::to_string(faults);
      if (faults) found += std::string(", the last: ") + VORHost::LastFault();
      met = faults == s.count;
      break;
    }
    case SessionExpectation::Registered: {
      bool registered = VORCommandDictionary::IsAvailable(s.name.c_str()) != 0;
      found = registered ? "it can be created" : "it cannot be created";
      met = s.negated ? !registered : registered;
      break;
    }
    case SessionExpectation::Report:
    case SessionExpectation::Event: {
      VORHostEventKind kind = VORHostEvent_Report;
      // An unknown kind is a mistake in the session and not an unmet expectation, so it returns
      // Failed at once and prints no expectation.
      if (s.expectation == SessionExpectation::Event && !KindNamed(s.eventKind, &kind)) {
        *message = "expected an event kind (" + KindNames() + "), found " + Quote(s.eventKind);
        return Failed;
      }
      bool present = _log->Contains(kind, s.text) != 0;
      // For a negated statement the presence of the event is what breaks it; the text found still
      // says plainly whether there was one.
      met = s.negated ? !present : present;
      found = present ? "such an event since the last mark" : "no such event since the last mark";
      if (!met) found += EventsDetail(kind);
      // What was let go may have been it: said, with what to do about it.
      if (!present && _log->Dropped())
        found += " (the oldest " + std::to_string(_log->Dropped()) +
                 " events since it were let go to bound the memory: a 'mark' nearer keeps them)";
      break;
    }
  }
  // Printed whether met or not, so the transcript shows passed expectations as well; what was
  // found is also kept after the statement ends.
  _printer->Expectation(what, met, found);
  _lastFound = found;
  if (met) return Done;
  *message = "expected " + SessionWords::Shown(what, 200) + ", found " + found;
  return Unmet;
}

// Gives the current editor, or null with the message set, so that a handler can simply return
// Failed.
VORFrmEditor* SessionExecutor::RequireEditor(std::string* message) {
  VORFrmEditor* editor = VORFrmEditor::GetCurrentEditor();
  if (!editor) *message = "expected an open editor (an 'editor NAME' line first), found none";
  return editor;
}

std::string SessionExecutor::InBaseFolder(const std::string& file) const {
  // Only a relative name is moved: with the base folder '/w', 'a/b' becomes '/w/a/b', while '/x/b'
  // stays. Without a base folder a name is left relative to the working directory.
  if (file.empty() || file[0] == '/' || _baseFolder.empty()) return file;
  return _baseFolder + "/" + file;
}

SessionExecutor::Result SessionExecutor::Import(const SessionStatement& s, std::string* message) {
  const std::string file = InBaseFolder(s.file);
  std::string summary;
  // The importer gets the address of the flag, not its value, so a cancellation set while the
  // import runs can be seen.
  if (!_imports.Import(file, s.name, &summary, message, &_cancelled)) return Failed;
  _printer->Note(summary);
  return Done;
}

VORPathElement* SessionExecutor::RequirePath(const std::string& name, std::string* message) {
  // Declared paths come first. Only a name that is not declared and contains ':' is taken for a
  // path inside an import, and then the import side writes the message.
  auto it = _paths.find(name);
  if (it != _paths.end()) return it->second;
  if (name.find(':') != std::string::npos) return _imports.Path(name, message);
  *message = "expected a declared path, found '" + SessionWords::ShownPath(name) + "'";
  return nullptr;
}

// Gives 1 when the dictionary can create the command; otherwise 0, with the available commands
// listed in the message to help find a misspelling.
int SessionExecutor::RequireCommand(const std::string& name, std::string* message) {
  if (VORCommandDictionary::IsAvailable(name.c_str())) return 1;
  std::string known;
  for (int i = 0; i < VORCommandDictionary::AvailableCount(); ++i)
    known += std::string(i ? ", " : "") + VORCommandDictionary::AvailableKey(i);
  *message = "expected a command that can be created (" + (known.empty() ? "none" : known) +
             "), found " + Quote(name);
  return 0;
}

// The same lookup for a caller that needs no explanation: null when there is no such path, and the
// message is thrown away.
VORPathElement* SessionExecutor::FindPath(const std::string& name) {
  std::string ignored;
  return RequirePath(name, &ignored);
}

// Names of declared paths only; those inside imports can be found with FindPath but are not listed
// here.
std::vector<std::string> SessionExecutor::PathNames() const {
  std::vector<std::string> names;
  for (const auto& entry : _paths) names.push_back(entry.first);
  return names;
}

std::string SessionExecutor::NameOfPath(const VORPathElement* path) const {
  // A path the session declared goes by its declared name; any other is left to the imports to
  // name.
  auto known = _pathNames.find(path);
  return known != _pathNames.end() ? known->second : _imports.NameOf(path);
}

std::string SessionExecutor::LiveDetail(long live) const {
  const std::string from =
      _markLine > 0 ? "the mark on line " + std::to_string(_markLine) : std::string("the start");
  // With 10 alive at the mark and 7 now, live is -3 and the text says '3 fewer'. No class list is
  // given, since the classes made since then would not explain a shortage.
  if (live < 0)
    return " (" + std::to_string(-live) + " fewer alive than at " + from +
           ": what was made before it and released since counts against it; a 'mark' after the "
           "session's set-up counts from there)";
  // A local type that serves as the visitor's context: the static Add is a plain function, so what
  // it gathers must travel through the pointer.
  struct Classes {
    std::string text;
    int shown;
    static void Add(void* context, const char* name, long count) {
      Classes* self = static_cast<Classes*>(context);
      // Counts on past the limit but adds text for the first 12 classes only, which bounds the
      // message. With 15 classes the end of the text below says 'and 3 classes more'.
      if (++self->shown > 12) return;
      self->text += (self->text.empty() ? "" : ", ") + std::string(name) + " " + std::to_string(count);
    }
  } classes{std::string(), 0};
  // Asks only for components made after the mark, so ones that were alive before it do not blur
  // the list.
  const long kinds = VORComponentAllocator::VisitClassesAliveSince(_madeMark, &Classes::Add, &classes);
  if (kinds == 0) return " since " + from;
  return " since " + from + ", made since and alive: " + classes.text +
         (kinds > 12 ? ", and " + std::to_string(kinds - 12) + " classes more" : std::string());
}

std::string SessionExecutor::EventsDetail(VORHostEventKind kind) const {
  long count = 0;
  // At most five texts come back, while count holds the number of all that are kept: with 8
  // reports the message says '(8, the newest 5)' and lists those five.
  const std::deque<std::string> newest = _log->Newest(kind, 5, &count);
  const std::string what = kind == VORHostEvent_Report
                               ? std::string("report")
                               : std::string(VOREventStream::KindName(kind)) + " event";
  if (count == 0) return "; no " + what + " at all since it";
  std::string listed;
  for (const std::string& text : newest)
    listed += (listed.empty() ? "'" : ", '") + SessionWords::Shown(text, 200) + "'";
  return "; the " + what + (count == 1 ? "" : "s") + " since it" +
         (count > static_cast<long>(newest.size())
              ? " (" + std::to_string(count) + ", the newest " + std::to_string(newest.size()) + ")"
              : std::string()) +
         ": " + listed;
}

// The starting points for components and events move together, so that 'expect live' and 'expect
// event' look at the same stretch of the session.
void SessionExecutor::Mark() {
  _liveMark = VORComponentAllocator::LiveComponents();
  _madeMark = VORComponentAllocator::MadeCount();
  _log->Clear();
}

// Can run more than once: the tables are emptied as they are released, so the destructor's call
// after an earlier one finds nothing to release again.
void SessionExecutor::Finish() {
  // Cleaning up must not run out of memory because the session asked for failures.
  VORComponentAllocator::FailNthAllocation(0);
  VORComponentAllocator::FailFromNthAllocation(0);
  // Editors first: closing them ends their commands and empties their selections, which hold
  // references on the session's paths.
  for (auto it = _editors.rbegin(); it != _editors.rend(); ++it) {
    // Looked up by name because an editor may have been closed in the meantime; one that is not
    // found is skipped.
    if (VORFrmEditor* editor = VORHostInput::FindEditor(it->c_str()))
      VORHostInput::CloseEditor(editor);
  }
  _editors.clear();
  for (auto& entry : _paths) entry.second->Release();
  _paths.clear();
  // Cleared with the paths: a stale address could later belong to a new path and give it an old
  // name.
  _pathNames.clear();
  _imports.Clear();
  for (auto& entry : _objects) entry.second->Release();
  _objects.clear();
  // Last, after the editors, paths and objects, so that code in a module is still there while they
  // are taken down. The reverse order lets a later module go before one it may depend on.
  for (auto it = _modules.rbegin(); it != _modules.rend(); ++it)
    VORModuleLoader::Unload(it->handle);
  _modules.clear();
  VORCommandEngine::Pump();
}
