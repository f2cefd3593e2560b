#ifndef SessionExecutor_h
#define SessionExecutor_h

#include <deque>
#include <map>
#include <unordered_map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "SessionImports.h"
#include "VORHostEvent.h"
#include "SessionStatement.h"

class EventLog;
class TranscriptPrinter;
class VORBaseUnknown;
class VORFrmEditor;
class VORPathElement;

// Runs parsed statements against the reference host: it declares the session's types, objects,
// paths and editors, turns the other verbs into host input, and checks expect lines.
//
// It holds one reference on every object and path it declared, and releases them, closes its
// editors and unloads its modules in Finish (or its destructor).
class SessionExecutor {
 public:
  enum Result {
    Done,    // the statement ran
    Unmet,   // an expect line did not hold; *message says what was found
    Failed,  // bad input: an unknown or duplicate name, a module that does not load...
    Quit,    // the session asked to end
  };

  // Both are borrowed and must outlive the executor.
  SessionExecutor(TranscriptPrinter* printer, EventLog* log);
  ~SessionExecutor();
  SessionExecutor(const SessionExecutor&) = delete;
  SessionExecutor& operator=(const SessionExecutor&) = delete;

  // *message: "expected ..., found ..." for Unmet and Failed, without the file and line.
  Result Execute(const SessionStatement& statement, std::string* message);
  // Whether the statement executed last failed because the user cancelled it (Ctrl-C during an
  // import's read): Failed, but no bad input.
  bool LastFailureWasCancel() const { return _cancelled; }

  // Loads a module given by path or name; Failed with the loader's reason. A file loaded already
  // (the module under test that the runner loaded, say) is no error: it is loaded once.
  Result LoadModule(const std::string& module, std::string* message);

  // Closes the editors, releases the objects, paths and imports, unloads the modules. Idempotent.
  void Finish();

  // Relative files of 'import' and 'load' are taken from folder (the script's); empty: the
  // current folder.
  void SetBaseFolder(const std::string& folder) { _baseFolder = folder; }
  // Where the transcript goes from now on (borrowed): a replay may run quietly.
  void SetPrinter(TranscriptPrinter* printer) { _printer = printer; }
  // The session's imported models, borrowed for the executor's life.
  SessionImports* Imports() { return &_imports; }

  // For 'vorhost serve', which shows what a session declared: the path of that name, declared
  // or imported, borrowed (null when none); the names of the declared paths, sorted; the name of
  // a path, declared or imported ("" when it has none).
  VORPathElement* FindPath(const std::string& name);
  std::vector<std::string> PathNames() const;
  std::string NameOfPath(const VORPathElement* path) const;
  // The editors the session opened and has not closed, in the order they were opened.
  const std::vector<std::string>& EditorNames() const { return _editors; }

 private:
  Result DeclareType(const SessionStatement& s, std::string* message);
  Result DeclareObject(const SessionStatement& s, std::string* message);
  Result DeclarePath(const SessionStatement& s, std::string* message);
  Result OpenEditor(const SessionStatement& s, std::string* message);
  Result SwitchEditor(const SessionStatement& s, std::string* message);
  Result SetDefault(const SessionStatement& s, std::string* message);
  Result Start(const SessionStatement& s, std::string* message);
  Result Pick(const SessionStatement& s, std::string* message);
  Result Select(const SessionStatement& s, std::string* message);
  Result Cancel(const SessionStatement& s, std::string* message);
  Result ClosePanel(std::string* message);
  Result CloseEditor(const SessionStatement& s, std::string* message);
  Result UnloadModule(const std::string& module, std::string* message);
  Result Help(const SessionStatement& s, std::string* message);
  Result Expect(const SessionStatement& s, std::string* message);
  Result Import(const SessionStatement& s, std::string* message);

  public:
  // What the last expect line found (its "found ..." part), held or not.
  const std::string& LastFound() const { return _lastFound; }

 private:
  std::string _lastFound;
  // The current editor; null with *message set when none is open.
  VORFrmEditor* RequireEditor(std::string* message);
  // The declared path named name; null with *message set.
  VORPathElement* RequirePath(const std::string& name, std::string* message);
  // Non-zero when name can be created now; otherwise *message lists what can.
  int RequireCommand(const std::string& name, std::string* message);
  void Mark();
  // A relative file a session names, taken from the base folder.
  std::string InBaseFolder(const std::string& file) const;

  TranscriptPrinter* _printer;
  EventLog* _log;
  std::set<std::string> _types;
  std::map<std::string, VORBaseUnknown*> _objects;    // one reference each
  std::map<std::string, VORPathElement*> _paths;      // one reference each
  std::unordered_map<const VORPathElement*, std::string> _pathNames;  // the same, by address
  std::vector<std::string> _editors;                  // opened by the session, in order
  struct LoadedModule {
    std::string name;  // as a session refers to it
    int handle;
    std::string file;  // its real path: one module per file, however a session spells it
  };
  std::vector<LoadedModule> _modules;  // in load order
  std::deque<std::string> _arguments;  // the texts of 'start NAME TEXT...', kept for the session
  long _liveMark;
  long _madeMark;     // the components made before the last mark
  int _markLine = 0;  // the last mark's line; 0: none, the count is from the start
  // What a failed expectation found beside its count: the classes alive, or why it is negative;
  // the events of the kind that did come.
  std::string LiveDetail(long live) const;
  std::string EventsDetail(VORHostEventKind kind) const;
  SessionImports _imports;
  std::string _baseFolder;
  bool _cancelled = false;
};

#endif
