#ifndef SessionStatement_h
#define SessionStatement_h

#include <string>
#include <vector>

// The verbs of the session language (see docs/sessions.md).
enum class SessionVerb {
  Type,         // type NAME [core VALUE]
  Object,       // object NAME [desc TYPE [no-id] [no-type]] [tree] [impl]
  Path,         // path NAME OBJECT/OBJECT/...
  Editor,       // editor NAME [default COMMAND]
  Switch,       // switch EDITOR
  Default,      // default COMMAND|none
  Start,        // start COMMAND
  Pick,         // pick PATH [add]
  Select,       // select PATH...
  SelectAdd,    // select add PATH...
  SelectClear,  // select clear
  Cancel,       // cancel [COMMAND]
  ClosePanel,   // close panel
  CloseEditor,  // close editor [EDITOR]
  Load,         // load MODULE
  Unload,       // unload MODULE
  Mark,         // mark
  Fail,         // fail NTH | fail from NTH | fail off
  Echo,         // echo TEXT...
  Expect,       // expect WHAT ...
  Help,         // help [VERB]
  Quit,         // quit
  Import,       // import FILE [as NAME]
  Tree,         // tree NAME
  Unimport,     // unimport NAME
  Reload,       // reload (vorhost serve: its modules built anew, the session replayed on them)
};

// What an expect line looks at.
enum class SessionExpectation {
  Focus,       // expect focus COMMAND|none
  Default,     // expect default COMMAND|none
  Editor,      // expect editor EDITOR|none
  Commands,    // expect commands none|COUNT|COMMAND...
  Selection,   // expect selection COUNT [PATH...] (the paths: the selection is exactly those)
  Live,        // expect live COUNT (components since the last mark)
  Faults,      // expect faults COUNT
  Report,      // expect [no] report TEXT...
  Event,       // expect [no] event KIND [TEXT...]
  Registered,  // expect [no] registered COMMAND (a command that can be created now)
};

// One parsed line of a session. Which fields mean something depends on the verb; the rest keep
// their defaults. Built by SessionParser, run by SessionExecutor.
struct SessionStatement {
  int line = 0;
  int column = 0;  // where the statement begins on its line (1-based), for messages
  SessionVerb verb = SessionVerb::Mark;
  std::string source;  // the line as written, without its comment

  // The declared or referred name: type, object, path, editor, command, module, help topic.
  std::string name;
  // Path: the objects from root to leaf. Select: the paths. Expect commands: the command names.
  std::vector<std::string> names;

  // import: the file.
  std::string file;

  // type: a core type and its value.
  bool core = false;
  long value = 0;

  // object: its facets.
  bool descriptor = false;
  std::string descriptorType;
  bool identifierUnreadable = false;
  bool typeUnreadable = false;
  bool treeNode = false;
  bool implementation = false;

  // fail: from (every allocation from the NTH on) or once; off: none (value 0).
  bool from = false;

  // start NAME TEXT...: text is handed to the command's factory.
  bool argument = false;
  // tree NAME --paths: one whole path a line.
  bool wholePaths = false;

  // pick ... add; editor ... default.
  bool add = false;
  std::string defaultCommand;  // empty: none

  // expect.
  SessionExpectation expectation = SessionExpectation::Focus;
  bool negated = false;  // expect no ...
  bool none = false;     // ... none
  bool counted = false;  // a COUNT was given
  long count = 0;
  std::string eventKind;  // expect event KIND
  std::string text;       // echo, expect report, expect event: the words joined by one space
};

#endif
