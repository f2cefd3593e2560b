/*
 * Runs the session behind a page: text comes in, is parsed, executed by one SessionExecutor, and
 * answered as JSON with the records printed meanwhile. Start or StartReading loads the modules and
 * models and runs the script; after that Run journals each statement with what it did, and Reload
 * replays that journal on newly loaded modules. Trees and glTF are kept by import name and serial
 * and made ahead by threads that read the import, so WaitForTreeIndexes has to come before a
 * statement that may replace one.
 */
#include "ServeSession.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include "EventHub.h"
#include "JsonText.h"
#include "ModuleLocator.h"
#include "JournalSnapshot.h"
#include "PortableScript.h"
#include "ScriptFile.h"
#include "ServedContent.h"
#include "SessionExecutor.h"
#include "SessionParser.h"
#include "SessionStatement.h"
#include "SessionView.h"
#include "SessionWords.h"
#include "StateDocument.h"
#include "TranscriptPrinter.h"
#include "TreeDocument.h"
#include "TreeIndex.h"
#include "VORCSO.h"
#include "VORCommand.h"
#include "VORCommandEngine.h"
#include "VORCommandSelector.h"
#include "VORComponentAllocator.h"
#include "VOREventStream.h"
#include "VORFrmEditor.h"
#include "VORHost.h"
#include "VORHostInput.h"
#include "VORPathElement.h"
#include "VORString.h"
#ifdef VORHOST_HAVE_STEP
#include "VORStepImport.h"
#endif

namespace {

using json_text::Q;

// The n-th line (1-based) of text.
std::string LineOf(const std::string& text, int n) {
  std::istringstream lines(text);
  std::string line;
  // With n = 0 nothing is read and the answer is an empty line.
  for (int i = 0; i < n && std::getline(lines, line); ++i) {
  }
  return line;
}

// Recorded writes no expectations after the verbs named here. A verb not named counts as changing
// the state, which at worst journals expectations that say nothing new.
bool ChangesState(SessionVerb verb) {
  return verb != SessionVerb::Expect && verb != SessionVerb::Echo && verb != SessionVerb::Help &&
         verb != SessionVerb::Mark;
}


// Line and column 0 say that the refusal is about no place in a statement's text.
ServeSession::Answer Refused(int status, const std::string& message) {
  return {status, ServeSession::ErrorBody(message, 0, 0)};
}

// "expected limit= from 0 to 2000, found 5000"; "" when value is in range.
std::string OutOfRange(const char* what, long value, long least, long most) {
  // Both ends are in range: for 0 to 2000, 2000 passes and 2001 is told.
  if (value >= least && value <= most) return "";
  return std::string("expected ") + what + "= from " + std::to_string(least) + " to " +
         std::to_string(most) + ", found " + std::to_string(value);
}

// A --module given by the path of a file, not a name found beside vorhost.
bool IsModuleFile(const std::string& module) {
  // The slash is asked for first, so a bare name is not taken for a file of that name in the
  // current folder. stat follows links: a link to a regular file counts as one.
  struct stat info;
  return module.find('/') != std::string::npos && stat(module.c_str(), &info) == 0 &&
         S_ISREG(info.st_mode);
}

#ifdef VORHOST_HAVE_STEP
// Copies the import's rows, in the order they are visited, into an index of its own; null with
// *error set when there are too many or one is not taken. It only reads the import, so NoteImports
// can run it on a thread while TreeOf runs it on demand.
std::unique_ptr<TreeIndex> IndexOf(const VORStepImport& import, std::string* error) {
  const long rows = import.GetCounts().rows;
  // Tested before the index is made, so that a tree too large costs no memory.
  if (rows > TreeIndex::MaxRows) {
    *error = "expected a product tree of at most " + std::to_string(TreeIndex::MaxRows) +
             " rows to browse, found " + std::to_string(rows) + " in " + import.GetName();
    return nullptr;
  }
  std::unique_ptr<TreeIndex> index(new TreeIndex(import.GetName(), rows));
  struct Feed {
    TreeIndex* index;
    std::string* error;
    bool failed;
    static int Visit(void* context, const VORStepImport::Row& row) {
      Feed* self = static_cast<Feed*>(context);
      TreeIndex::Row taken;
      taken.pathName = row.pathName;
      taken.label = row.label;
      taken.pickPathName = row.pickPathName;
      taken.depth = row.depth;
      taken.coreType = row.coreType;
      taken.assembly = row.isAssembly != 0;
      // failed holds the outcome of the last row only, so this relies on 0 ending the visit: a row
      // taken after a refused one would clear it.
      self->failed = !self->index->Add(taken, self->error);
      return self->failed ? 0 : 1;
    }
  } feed{index.get(), error, false};
  import.VisitRows(&Feed::Visit, &feed);
  if (feed.failed) {
    *error = import.GetName() + ": " + *error;
    return nullptr;
  }
  index->Finish();
  return index;
}
#endif

}  // namespace

ServeSession::ServeSession(const ServeOptions& options, EventHub* hub)
    : _options(options), _capture(hub), _hub(hub) {
  // The time of the start in microseconds, as hexadecimal: at most 16 digits, so 24 characters
  // hold it. Version joins it to an import's serial, which begins at 1 again in each run.
  char run[24];
  std::snprintf(
      run, sizeof run, "%llx",
      static_cast<unsigned long long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count()));
  _run = run;
  // Without a printer no executor is made; the methods that answer test _executor for it.
  if (!_capture.Printer()) return;
  MakeExecutor();
  VOREventStream::AddListener(_capture.Printer());
}

// Used by the constructor and by Rebuild. The printer is not made a listener here: each caller's
// path adds it later, Reload only after its replay, which the page is not to hear. The base folder
// is given again because a new executor starts without the one FinishStart found.
void ServeSession::MakeExecutor() {
  _executor.reset(new SessionExecutor(_capture.Printer(), &_log));
  _executor->Imports()->Configure(_options.imports, _options.importWorker);
  _executor->SetBaseFolder(_baseFolder);
  VOREventStream::AddListener(&_log);
  VOREventStream::AddListener(&_journal);
  // Finish removes the listeners only when this is set, so it may be called twice.
  _listening = true;
}

ServeSession::~ServeSession() {
  // The executor is finished first, while the module files it loaded are still there.
  Finish();
  RemoveCopies();
}

// Each module given as a file is copied and loaded from its copy, so a build that overwrites the
// original leaves the loaded file alone. The copies are numbered on and on: two modules take
// folders 1 and 2 at the start, 3 and 4 at the next reload, so no path is used twice. loaded gets
// one entry for each option, in the same order, which LoadModules counts on.
bool ServeSession::CopyModules(std::vector<std::string>* loaded, std::string* error) {
  for (const std::string& module : _options.modules) {
    if (!IsModuleFile(module)) {
      loaded->push_back(module);  // a name found beside vorhost, or an error LoadModule says
      continue;
    }
    if (_copies.empty()) {
      const char* temporary = std::getenv("TMPDIR");
      std::string pattern = std::string(temporary && *temporary ? temporary : "/tmp") +
                            "/vorhost-serve-modules-XXXXXX";
      // mkdtemp writes the name it chose over the X's, so it needs the string's own characters.
      char* folder = &pattern[0];
      if (!mkdtemp(folder)) {
        *error = std::string("vorhost serve: expected a folder for the modules' copies: ") +
                 std::strerror(errno);
        return false;
      }
      // Set only once the folder exists: RemoveCopies takes an empty _copies as nothing to remove.
      _copies = folder;
    }
    const std::string folder = _copies + "/" + std::to_string(++_copySerial);
    // IsModuleFile has seen a slash in the name, so one is found here.
    const std::string::size_type slash = module.rfind('/');
    const std::string copy = folder + "/" + module.substr(slash + 1);
    std::ifstream in(module, std::ios::binary);
    if (mkdir(folder.c_str(), 0700) != 0 || !in) {
      *error = "vorhost: --module " + module + ": expected a module file to read";
      return false;
    }
    std::ofstream out(copy, std::ios::binary);
    out << in.rdbuf();
    // Closed before it is tested, so that bytes which fail only when the buffer is flushed count
    // as a failure. An empty module fails here too: inserting an empty buffer sets the stream's
    // fail bit.
    out.close();
    if (!out) {
      *error = "vorhost: --module " + module + ": cannot copy it to " + copy;
      return false;
    }
    loaded->push_back(copy);
  }
  return true;
}

// The default plug-in is loaded only when no --module was given; otherwise the modules given are
// all there is.
bool ServeSession::LoadModules(const std::vector<std::string>& loaded, std::string* error) {
  std::string message;
  if (_options.modules.empty() && _options.defaultModule &&
      _executor->LoadModule(ModuleLocator::DefaultModuleName(), &message) !=
          SessionExecutor::Done) {
    *error = "vorhost: " + message + "; give the plug-in with --module PATH";
    return false;
  }
  // loaded names the copies and _options.modules what the user typed; the two run in step, so an
  // error names the user's own path.
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    if (_executor->LoadModule(loaded[i], &message) != SessionExecutor::Done) {
      *error = "vorhost: --module " + _options.modules[i] + ": " + message;
      return false;
    }
  }
  // Set only when every module has loaded: Reload falls back on this list when a new build does
  // not load.
  _loadedModules = loaded;
  return true;
}

void ServeSession::RemoveCopies() {
  if (_copies.empty()) return;
  // Only what this session copied: numbered folders of one file each.
  for (long serial = 1; serial <= _copySerial; ++serial) {
    const std::string folder = _copies + "/" + std::to_string(serial);
    if (DIR* dir = opendir(folder.c_str())) {
      while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") unlink((folder + "/" + name).c_str());
      }
      closedir(dir);
    }
    // The folder was emptied first, since rmdir removes only an empty one.
    rmdir(folder.c_str());
  }
  rmdir(_copies.c_str());
  _copies.clear();
}

// The paths of the originals, not of the copies, made absolute. A bare name is left out, and so is
// a file that is missing at the moment this is asked.
std::vector<std::string> ServeSession::WatchedModules() const {
  std::vector<std::string> files;
  for (const std::string& module : _options.modules)
    if (IsModuleFile(module)) files.push_back(PortableScript::Absolute(module, std::string()));
  return files;
}

// Tears the session down to nothing and loads the modules into a new executor. The journal is
// emptied here, so a caller that wants to replay it has to take its text first. The printer is
// left without its listener; Reload puts it back.
bool ServeSession::Rebuild(const std::vector<std::string>& loaded, std::string* error) {
  // No file is read ahead for the executor while it is replaced (PrepareImports).
  std::lock_guard<std::mutex> swapping(_executorSwap);
  // The session's printer hears nothing of what follows: the page is told what differs.
  Finish();
  // The executor goes before the host is reset, so that it ends against the host it worked on.
  // Finish above has already joined the threads that read its imports.
  _executor.reset();
  VORHost::Reset();
  _journal.Clear();
  _log.Clear();
  MakeExecutor();
  return LoadModules(loaded, error);
}

// The journal's text is all that is carried over: it is taken, the session is built anew, and the
// text is run line by line. When the fresh modules cannot be copied or loaded, the previous copies
// are loaded and the same replay runs on them. Differences still answer 200, as records; 500 is
// for a session that never started or could not be built again.
ServeSession::Answer ServeSession::Reload(const std::string& why) {
  if (!_executor) return {500, ErrorBody("the session could not start", 0, 0)};
  const std::string old = _journal.Script(std::string());
  std::vector<std::string> fresh;
  std::string error;
  std::string kept;
  if (!CopyModules(&fresh, &error) || !Rebuild(fresh, &error)) kept = error;
  if (!kept.empty()) {
    // Still the last list that loaded in full, since LoadModules sets it only on success. Copied
    // because Rebuild sets it again.
    const std::vector<std::string> previous = _loadedModules;
    if (!Rebuild(previous, &error)) {
      _capture.Printer()->Error("reload",
                                "the modules that were loaded do not load again: " + error);
      // Rebuild took the printer off the event stream, so each way out of a reload has to put it
      // back.
      VOREventStream::AddListener(_capture.Printer());
      return {500, ErrorBody("the session could not be built again: " + error, 0, 0)};
    }
  }
  // The replay: each statement as the page ran it, recorded anew; each expectation it had checked
  // against what it does now.
  std::FILE* nowhere = std::fopen("/dev/null", "w");
  // Takes what the replay prints, so that it does not reach the page's records; it goes to stderr
  // when /dev/null cannot be opened.
  TranscriptPrinter quiet(TranscriptPrinter::Jsonl, nowhere ? nowhere : stderr);
  _executor->SetPrinter(&quiet);
  std::vector<std::string> differences;
  long replayed = 0;
  int line = 0;
  // A difference is told by the statement it is about, as the page's transcript showed it.
  std::string current;
  for (std::string::size_type at = 0; at < old.size();) {
    std::string::size_type end = old.find('\n', at);
    if (end == std::string::npos) end = old.size();
    const std::string text = old.substr(at, end - at);
    at = end + 1;
    ++line;
    // Two leading spaces mark an expectation about the statement before it; anything else is a
    // statement to run.
    const bool expectation = text.compare(0, 2, "  ") == 0;
    SessionStatement statement;
    std::string message;
    const SessionParser::Outcome outcome =
        SessionParser::ParseLine(text, line, &statement, &message);
    if (outcome == SessionParser::Blank) continue;
    if (outcome == SessionParser::Failed) {
      differences.push_back("line " + std::to_string(line) + " of the session: " + message);
      // A line that no longer parses is one more difference, and the replay goes on with the next.
      continue;
    }
    if (expectation) {
      WaitForTreeIndexes();
      // Told by the value it had and the one it has now.
      const SessionExecutor::Result result = _executor->Execute(statement, &message);
      // Unmet means that the state has changed: substr(7) skips the length of 'expect ' to show
      // the value that was recorded, and LastFound gives the present one.
      if (result == SessionExecutor::Unmet)
        differences.push_back("after " + current + ": was " +
                              SessionWords::Shown(statement.source.substr(7), 400) + ", now " +
                              _executor->LastFound());
      else if (result != SessionExecutor::Done)
        differences.push_back("after " + current + ": " + message);
      continue;
    }
    ++replayed;
    // Counted in statements, not in lines of the journal: expectations and lines that do not parse
    // are left out of the number.
    current = "statement " + std::to_string(replayed) + " '" +
              SessionWords::Shown(statement.source, 300) + "'";
    // Recorded fills the emptied journal with what the statement does now, so the next reload
    // compares with this build. The line is taken as it stands, since JournalLine made its paths
    // absolute when it first ran.
    if (!Recorded(statement, statement.source, &message))
      differences.push_back(current + " ran before, now fails: " + message);
  }
  // The executor has to let go of quiet before the file that quiet writes to is closed.
  _executor->SetPrinter(_capture.Printer());
  if (nowhere) std::fclose(nowhere);
  VOREventStream::AddListener(_capture.Printer());
  // One step for the whole reload, however many statements were replayed.
  ++_version;
  TranscriptPrinter* printer = _capture.Printer();
  // With 73 differences, 50 are printed and the note says '73 differ (the first 50 shown)'.
  const std::size_t shown = std::min<std::size_t>(differences.size(), 50);
  for (std::size_t i = 0; i < shown; ++i) printer->Error("reload", differences[i]);
  std::string note = "reloaded (" + why + "): " + std::to_string(replayed) +
                     " statements replayed, " + std::to_string(differences.size()) + " differ";
  if (differences.size() > shown) note += " (the first " + std::to_string(shown) + " shown)";
  if (!kept.empty()) note += "; the build that was loaded is kept: " + kept;
  printer->Note(note);
  return {200, RecordsAnswer()};
}

// The batch is taken, not copied, so records are answered once. Whatever is to be in the answer
// must be printed before this is called.
std::string ServeSession::RecordsAnswer() {
  std::string body = "{\"records\":";
  _capture.TakeBatch(&body);
  body += ",\"version\":";
  body += std::to_string(_version);
  body += '}';
  return body;
}

// Reads and imports on the calling thread. PrepareFiles reads the models first, and the imports in
// FinishStart then use what was read.
bool ServeSession::Start(std::string* error) {
  if (!LoadStartModules(error)) return false;
  PrepareFiles(StartModels());
  return FinishStart(error);
}

// False only when the modules do not load. After that the outcome comes through ended: at once
// when there are no models, else from the task given to toHost. It is not called when toHost
// refuses that task. toHost must have run a task before it returns true, because the last one
// refers to ended on the reader's stack.
bool ServeSession::StartReading(const std::function<bool(const std::function<void()>&)>& toHost,
                                const std::function<void(bool, const std::string&)>& ended,
                                std::string* error) {
  if (!LoadStartModules(error)) return false;
  std::vector<std::string> models = StartModels();
  // Nothing to read, so no thread is made and the script runs at once.
  if (models.empty()) {
    std::string failure;
    const bool started = FinishStart(&failure);
    ended(started, failure);
    return true;
  }
  // Read as a page's imports are: off the host thread, which answers meanwhile; the models are
  // handed to it in one task, which imports what was read and runs the script.
  _startModels = models;
  // Set before the thread is made, so that Run refuses and AwaitStart waits from the first moment
  // on.
  _starting = true;
  _cancelImports = 0;
  _startReader = std::thread([this, models, toHost, ended] {
    // The page's cancel ends the read in flight, and the next model is read: each has a cancel
    // of its own. A queue stopped meanwhile (Ctrl-C) reads no further and runs nothing: the
    // session ends unstarted. (The flag is cleared before the queue is asked: a stop after it
    // cancels the read that follows.)
    bool stopped = false;
    for (std::size_t i = 0; i < models.size() && !stopped; ++i) {
      if (i > 0) {
        _cancelImports = 0;
        // An empty task, handed over only to learn whether the queue still takes any.
        stopped = !toHost([] {});
      }
      // One file a call, straight to ReadFiles: PrepareFiles would clear the cancel flag again,
      // after the queue was asked.
      if (!stopped) ReadFiles({models[i]});
    }
    const bool ran = !stopped && toHost([this, &ended] {
      _startModels.clear();
      std::string failure;
      const bool started = FinishStart(&failure);
      EndStarting();  // the statements that waited run after the script
      ended(started, failure);
    });
    // The task that would have ended the start did not run; without this call AwaitStart would
    // wait for ever.
    if (!ran) EndStarting();
  });
  return true;
}

// The flag changes under the mutex, so a thread in AwaitStart cannot miss the notice between its
// test and its sleep. The lock is released first, so the threads woken do not run into it.
void ServeSession::EndStarting() {
  {
    std::lock_guard<std::mutex> lock(_startMutex);
    _starting = false;
  }
  _startOver.notify_all();
}

// Returns at once when no start is being read. It must not be called from the thread that runs the
// tasks of toHost: the last of those tasks is what ends the wait.
void ServeSession::AwaitStart() {
  std::unique_lock<std::mutex> lock(_startMutex);
  _startOver.wait(lock, [this] { return !_starting; });
}

void ServeSession::JoinStart() {
  // Joinable only when StartReading made a thread that was not joined yet, so a second call does
  // nothing.
  if (_startReader.joinable()) _startReader.join();
}

bool ServeSession::LoadStartModules(std::string* error) {
  if (!_executor) {
    *error = "vorhost serve: no memory for the transcript";
    return false;
  }
  std::vector<std::string> loaded;
  return CopyModules(&loaded, error) && LoadModules(loaded, error);
}

// Absolute, as Import makes them too, so that a model is imported under the very path it was read
// ahead by.
std::vector<std::string> ServeSession::StartModels() const {
  std::vector<std::string> models;
  for (const std::string& model : _options.models)
    models.push_back(PortableScript::Absolute(model, std::string()));
  return models;
}

// Imports the models, then runs the script, or opens the usual editor without one. All of it
// enters the journal as set-up, with no expectations, since only Recorded adds those. False with
// *error set ends the start.
bool ServeSession::FinishStart(std::string* error) {
  std::string message;
  // A model whose read the page cancelled is left out: the session starts without it, and the
  // script, which may need it, ends at its first statement that fails rather than end serve.
  bool cancelled = false;
  for (const std::string& model : StartModels()) {
    bool thisOne = false;
    if (Import(model, error, &thisOne)) continue;
    // The import failed for a reason other than a cancel, and *error is already set.
    if (!thisOne) return false;
    cancelled = true;
  }
  // Every model has been imported or given up, so what was read and not used can go.
  _executor->Imports()->DropPrepared();
  if (_options.script.empty()) {
    // Without a script the page still needs an editor to pick in: the usual one.
    const std::string text = "editor Design default Select";
    SessionStatement statement;
    if (SessionParser::ParseLine(text, 0, &statement, &message) != SessionParser::Parsed ||
        _executor->Execute(statement, &message) != SessionExecutor::Done) {
      *error = "vorhost serve: " + message;
      return false;
    }
    _journal.AddSetUp(text);
    ++_version;
    // What was printed during the start belongs to no request, so the first answer must not carry
    // it.
    _capture.DropBatch();
    return true;
  }
  std::string script;
  if (!ScriptFile::Read(_options.script, &script, &message)) {
    *error = _options.script + ": " + message;
    return false;
  }
  std::vector<SessionStatement> statements;
  int errorLine = 0;
  // The whole script is parsed before its first statement runs: a mistake on the last line leaves
  // nothing half done.
  if (!SessionParser::ParseScript(script, &statements, &errorLine, &message)) {
    *error = _options.script + ":" + std::to_string(errorLine) + ": " + message;
    return false;
  }
  // A model the script names by a relative path is beside the script, as for 'vorhost SCRIPT';
  // so is one that the page names.
  const std::string::size_type slash = _options.script.find_last_of('/');
  // For 'tests/a.txt' this is the folder tests; for 'a.txt', which has no slash, the current
  // folder.
  _baseFolder = PortableScript::Absolute(
      slash == std::string::npos ? "." : _options.script.substr(0, slash), std::string());
  _executor->SetBaseFolder(_baseFolder);
  for (const SessionStatement& statement : statements) {
    _capture.Printer()->Input(++_statements, statement.source, false);
    WaitForTreeIndexes();
    SessionExecutor::Result result = _executor->Execute(statement, &message);
    NoteImports();
    // 'quit' ends the script but not the session: the start still succeeds, and the line is not
    // journaled.
    if (result == SessionExecutor::Quit) break;
    if (result == SessionExecutor::Failed) {
      const std::string where =
          _options.script + ":" + std::to_string(statement.line) + ": " + message;
      // With every model there, a statement that fails ends the start. After a cancelled read the
      // failure is told to the page and kept as a comment, and the statements after it are not
      // run.
      if (!cancelled) {
        *error = where;
        return false;
      }
      TellFailure(where);
      _journal.AddSetUp("# failed when it ran: " + statement.source);
      break;
    }
    // An expectation that did not hold is kept as a comment, or every replay would fail at it.
    _journal.AddSetUp(result == SessionExecutor::Unmet
                          ? "# did not hold when it ran: " + statement.source
                          : PortableScript::JournalLine(statement, _baseFolder));
  }
  ++_version;
  _capture.DropBatch();
  return true;
}

// Runs one statement between the journal's Begin and its End or Discard, and says whether it ran.
// An unmet expectation counts as having run; only Failed is false. Run and Reload both go through
// here, so a replay journals just as the page's own statements do.
bool ServeSession::Recorded(const SessionStatement& statement, const std::string& line,
                            std::string* message) {
  _journal.Begin();
  // Read before the statement runs, to see afterwards whether it used up any of the failures that
  // were armed.
  const long nthBefore = VORComponentAllocator::PendingNthFailure();
  const long fromBefore = VORComponentAllocator::PendingFailuresFrom();
  WaitForTreeIndexes();
  const SessionExecutor::Result result = _executor->Execute(statement, message);
  NoteImports();
  if (result != SessionExecutor::Failed) {
    _journal.End(line, result == SessionExecutor::Unmet,
                 ChangesState(statement.verb) ? StateDocument::Expectations(_executor.get()) : "");
    TellJournalFailures();
    return true;
  }
  _journal.Discard();
  // A statement that failed changed nothing but what it took of the failures armed with 'fail':
  // the replay skips it, and is armed as the session is after it.
  _journal.AddSetUp("# failed when it ran: " + statement.source);
  const long nth = VORComponentAllocator::PendingNthFailure();
  const long from = VORComponentAllocator::PendingFailuresFrom();
  // If the count stood at 5 before and stands at 2 after, the journal gets 'fail off' and then
  // 'fail 2'. When both are 0 by now, 'fail off' is all it gets.
  if (nth != nthBefore || from != fromBefore) {
    _journal.AddSetUp("fail off");
    if (nth) _journal.AddSetUp("fail " + std::to_string(nth));
    if (from) _journal.AddSetUp("fail from " + std::to_string(from));
  }
  TellJournalFailures();
  return false;
}

// Trouble with the journal becomes a record of its own and does not fail the statement, which has
// run by then.
void ServeSession::TellJournalFailures() {
  const std::string failures = _journal.TakeFailures();
  if (!failures.empty()) _capture.Printer()->Error("journal", failures);
}

// The whole request is checked before any of it runs: an answer of 400, 403 or 409 leaves the
// statements unrun. After that they run in order up to the first that fails. The ones before it
// stay done, and the 422 carries their records beside the error.
ServeSession::Answer ServeSession::Run(const std::string& text) {
  if (!_executor) return {500, ErrorBody("the session could not start", 0, 0)};
  if (_starting)
    return {409, ErrorBody("expected statements once the session has started, found its models "
                           "still being read (the state's 'starting' names them)",
                           0, 0)};  // the server waits for the start first (AwaitStart)
  // Files read ahead for this request's imports are used by them or forgotten.
  // The executor's as it is then: a reload makes a new one.
  struct DropUnused {
    std::unique_ptr<SessionExecutor>* executor;
    // A destructor, so that each return below, the refusals included, forgets what was read ahead.
    ~DropUnused() {
      if (*executor) (*executor)->Imports()->DropPrepared();
    }
  } dropUnused{&_executor};
  const std::string::size_type nul = text.find('\0');
  if (nul != std::string::npos) {
    const std::string::size_type lineStart = text.rfind('\n', nul);
    const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + nul, '\n'));
    const int column =
        static_cast<int>(nul - (lineStart == std::string::npos ? 0 : lineStart + 1)) + 1;
    return {400, ErrorBody("expected statements of the session language, found a NUL byte", line,
                           column)};
  }
  std::vector<SessionStatement> statements;
  int errorLine = 0;
  int errorColumn = 0;
  std::string message;
  // The parser's own column is used when it gives one; otherwise ErrorColumn looks for the word
  // that the message quotes.
  if (!SessionParser::ParseScript(text, &statements, &errorLine, &message, &errorColumn))
    return {400, ErrorBody(message, errorLine,
                           errorColumn > 0 ? errorColumn
                                           : ErrorColumn(LineOf(text, errorLine), message))};
  if (statements.empty()) return {400, ErrorBody("expected a statement, found none", 1, 1)};
  for (const SessionStatement& s : statements) {
    // Reload replaces the executor and answers with the records of the whole replay, so it is
    // taken only by itself.
    if (s.verb != SessionVerb::Reload) continue;
    if (statements.size() > 1)
      return {400, ErrorBody("expected 'reload' alone in its request", s.line, 1)};
    _capture.DropBatch();
    _capture.Printer()->Input(++_statements, s.source, false);
    return Reload("asked for by 'reload'");
  }
  for (const SessionStatement& s : statements) {
    std::string refusal;
    // By the parsed verb, not the text: what runs is what the parser made of it.
    const bool reads = s.verb == SessionVerb::Load || s.verb == SessionVerb::Unload ||
                       s.verb == SessionVerb::Import;
    // Used only when reads is true, so what is left over here is an import.
    const std::string verb = s.verb == SessionVerb::Load     ? "load"
                             : s.verb == SessionVerb::Unload ? "unload"
                                                             : "import";
    if (s.verb == SessionVerb::Quit) {
      refusal = "'quit' is refused from the page: end vorhost serve with Ctrl-C";
    } else if (!_options.allowLoad && reads) {
      refusal = "'" + verb +
                "' is refused from the page (it runs or reads what is on the disk): start "
                "'vorhost serve --allow-load' to allow it";
    }
    // Returned before the first statement runs: a 'load' refused on the third line keeps the first
    // two from running as well.
    if (!refusal.empty()) return {403, ErrorBody(refusal, s.line, 1)};
  }
  // Records printed since the last answer are dropped, so this one carries its own request's only.
  _capture.DropBatch();
  for (const SessionStatement& s : statements) {
    _capture.Printer()->Input(++_statements, s.source, false);
    // The page is shown the statement as typed, while the journal gets its path made absolute, so
    // that a replay does not hang on the base folder.
    const bool ran = Recorded(s, PortableScript::JournalLine(s, _baseFolder), &message);
    // A statement that failed counts too, since it may have used up armed failures.
    ++_version;
    if (!ran) {
      TellFailure(message);
      std::string body = ErrorBody(message, s.line, ErrorColumn(s.source, message));
      // ErrorBody ends in two braces. The last is taken off so that the records join the same
      // object, beside the error, and is put back after them.
      body.pop_back();
      body += ",\"records\":";
      _capture.TakeBatch(&body);
      body += '}';
      return {422, body};
    }
  }
  return {200, RecordsAnswer()};
}

// Work done ahead for Run, which parses the same text again: a text that does not parse is dropped
// here without a word, because Run answers with the error. The search for 'import' spares most
// requests that first parse.
void ServeSession::PrepareImports(const std::string& text) {
  // While the start reads, statements are refused: nothing is read for them.
  if (_starting || !_options.allowLoad || text.find("import") == std::string::npos) return;
  std::vector<SessionStatement> statements;
  int errorLine = 0;
  std::string message;
  if (!SessionParser::ParseScript(text, &statements, &errorLine, &message)) return;
  std::vector<std::string> files;
  for (const SessionStatement& s : statements)
    if (s.verb == SessionVerb::Import && !s.file.empty()) files.push_back(s.file);
  PrepareFiles(files);
}

void ServeSession::PrepareFiles(const std::vector<std::string>& files) {
  if (files.empty()) return;
  // A cancel meant for an earlier read must not end this one.
  _cancelImports = 0;
  ReadFiles(files);
}

// Holds _executorSwap for as long as the files take, so Rebuild waits for it. That is why
// CancelImports has to do without the lock.
void ServeSession::ReadFiles(const std::vector<std::string>& files) {
  // The executor is the host thread's; a reload makes a new one, and waits for reads in flight.
  std::lock_guard<std::mutex> reading(_executorSwap);
  if (!_executor) return;
  struct Progress {
    EventHub* hub;
    std::string file;
    // Called back during the read; context is the Progress below. The share goes out with three
    // decimals, 0.5 as 0.500, straight to the hub, since no answer is being made that could carry
    // it.
    static void Report(void* context, double done, const char* phase) {
      Progress* self = static_cast<Progress*>(context);
      char share[16];
      std::snprintf(share, sizeof share, "%.3f", done);
      self->hub->Append("{\"progress\":{\"file\":" + Q(self->file) + ",\"phase\":" + Q(phase) +
                        ",\"done\":" + share + "}}");
    }
  };
  // What Prepare says here is not passed on: the import statement itself tells the page when the
  // file cannot be used.
  std::string message;
  for (const std::string& file : files) {
    Progress progress{_hub, file};
    _executor->Imports()->Prepare(file, &_cancelImports, &Progress::Report, &progress, &message);
  }
}

void ServeSession::CancelImports() {
  // Only sets the flag that Prepare was given. It stays set until the next read clears it.
  _cancelImports = 1;
}

ServeSession::Answer ServeSession::State() {
  if (!_executor) return {500, ErrorBody("the session could not start", 0, 0)};
  // The models the command line named, while they are read: the session has not started yet.
  json_text::Document starting = nullptr;
  // An object naming the models while they are read, and null at all other times.
  if (_starting) starting = {{"importing", _startModels}};
  return {200, StateDocument::Build(_executor.get(), _options.allowLoad, _version, Models(),
                                    starting)};
}

ServeSession::Answer ServeSession::Preselect(const std::string& pathName) {
  // No executor and no such path are answered alike, with 404.
  VORPathElement* path = _executor ? _executor->FindPath(pathName) : nullptr;
  if (!path) return {404, ErrorBody("expected a declared path, found '" + pathName + "'", 0, 0)};
  VORString who;
  // Asks whether the path would be taken and by whom. _version stays as it is, so the answer
  // carries the version of the state it was asked in.
  int would = VORHostInput::Preselect(path, &who);
  return {200, "{\"path\":" + Q(pathName) + ",\"accepted\":" + (would ? "true" : "false") +
                   ",\"by\":" + (would ? Q(who.ConvertToChar()) : std::string("null")) +
                   ",\"version\":" + std::to_string(_version) + "}"};
}

// Tells, for each model named, which of its 3D picks the command in focus would take. The names,
// the focus and the sizes are checked for the whole list first, and one bad name refuses all of
// it, so no answer is partial.
ServeSession::Answer ServeSession::Acceptance(const std::string& models) {
  if (!_executor) return Refused(500, "the session could not start");
  std::vector<std::string> names;
  bool emptyName = false;
  // Runs up to and including the end of the text, so that what follows the last comma is seen:
  // 'a,' gives the name a and an empty one.
  for (std::size_t at = 0; at <= models.size();) {
    std::size_t comma = models.find(',', at);
    if (comma == std::string::npos) comma = models.size();
    if (comma > at) names.push_back(models.substr(at, comma - at));
    emptyName = emptyName || comma == at;
    at = comma + 1;
  }
  if (names.empty()) return Refused(400, "expected ?models=NAME[,NAME...], found no model");
  // A name left out between commas, or after the last, is no list the page sends.
  if (emptyName)
    return Refused(400, "expected ?models=NAME[,NAME...], found an empty name in '" +
                            models.substr(0, 200) + "'");
  const SessionView view = SessionView::Read(_executor.get());
  if (!view.focused) return Refused(409, "expected a command waiting for a pick, found none");
#ifdef VORHOST_HAVE_STEP
  SessionImports* imports = _executor->Imports();
  std::vector<const VORStepImport*> found;
  for (const std::string& name : names) {
    const VORStepImport* import = imports->Find(name);
    if (!import)
      return Refused(404, "expected an imported model, found '" + name.substr(0, 200) + "'");
    // Tested before any pick is visited, since each costs a check by the command.
    if (import->GetCounts().pickPaths > VORStepImport::MaxGlbNodes)
      return Refused(422, "expected a model of at most " +
                              std::to_string(VORStepImport::MaxGlbNodes) + " 3D picks, found " +
                              std::to_string(import->GetCounts().pickPaths) + " in " + name);
    found.push_back(import);
  }
  std::string body = "{\"version\":" + std::to_string(_version) + ",\"command\":" + Q(view.focus) +
                     ",\"models\":[";
  for (std::size_t m = 0; m < found.size(); ++m) {
    const VORStepImport* import = found[m];
    // One path object refilled from pick to pick, in the order of the tree: a pick costs the
    // objects it does not share with the one before, and the check.
    std::vector<char> taken;
    taken.reserve(static_cast<std::size_t>(import->GetCounts().pickPaths));
    if (FAILED(import->VisitPickPaths(
            [](void* context, long, VORPathElement* path) {
              static_cast<std::vector<char>*>(context)->push_back(
                  VORHostInput::Preselect(path, nullptr) ? 1 : 0);
              return 1;
            },
            &taken, VORStepImport::MaxGlbNodes)))
      return Refused(500, "expected memory for the 3D picks of " + names[m] +
                              ", found the host allocator failing");
    const long count = static_cast<long>(taken.size());
    long takenCount = 0;
    for (char t : taken) takenCount += t;
    // Of 10 picks with 3 taken, the 3 taken are named; with 7 taken, the 3 refused. At 5 and 5 the
    // taken ones are.
    const char listed = takenCount * 2 <= count ? 1 : 0;  // the fewer kind is named
    body += std::string(m ? "," : "") + "{\"name\":" + Q(names[m]) +
            ",\"picks\":" + std::to_string(count) + ",\"taken\":" + std::to_string(takenCount) +
            ",\"listed\":" + (listed ? "\"taken\"" : "\"refused\"") + ",\"paths\":[";
    // The names of the picks listed, only when there are any: the n-th pickable row (the rows
    // and the pick paths are visited in the same order) names the n-th pick path.
    if (std::min(takenCount, count - takenCount) > 0) {
      std::vector<std::string> picks;
      Answer ignored{404, ""};
      // Without an index, as for a tree with too many rows, the names come from the import's own
      // rows instead; the refusal is not passed on.
      if (const TreeIndex* index = TreeOf(names[m], &ignored)) {
        // Only the names listed are made: the others stay empty.
        for (long id = 0; id < index->Size(); ++id) {
          if (!index->IsPickable(id)) continue;
          const std::size_t n = picks.size();
          picks.push_back(n < taken.size() && taken[n] == listed ? index->PickPathName(id) : "");
        }
      } else {
        import->VisitRows(
            [](void* context, const VORStepImport::Row& row) {
              if (!row.pickPathName.empty())
                static_cast<std::vector<std::string>*>(context)->push_back(row.pickPathName);
              return 1;
            },
            &picks);
      }
      // The two lists are matched by position, so with unequal lengths a name could stand for
      // another pick.
      if (picks.size() != taken.size())
        return Refused(500, "expected a row for each 3D pick of " + names[m] + ", found " +
                                std::to_string(picks.size()) + " rows for " +
                                std::to_string(taken.size()) + " picks");
      bool first = true;
      for (std::size_t i = 0; i < picks.size(); ++i) {
        if (taken[i] != listed) continue;
        body += (first ? "" : ",") + Q(picks[i]);
        first = false;
      }
    }
    // The same picks by ordinal, as the glTF numbers its uses.
    body += "],\"ordinals\":[";
    bool firstOrdinal = true;
    for (std::size_t i = 0; i < taken.size(); ++i) {
      if (taken[i] != listed) continue;
      body += (firstOrdinal ? "" : ",") + std::to_string(i);
      firstOrdinal = false;
    }
    body += "]}";
  }
  return {200, body + "]}"};
#else
  return Refused(404, "expected an imported model, found '" + names[0].substr(0, 200) + "'");
#endif
}

// The answer holds a snapshot of the journal rather than its text: the sender reads it piece by
// piece while the session goes on.
ServeSession::Answer ServeSession::Script(const std::string& relativeTo) {
  // Without a folder, models and modules keep their absolute paths: the script replays on this
  // machine from wherever it is saved. With one, they are named from it, for a checkout.
  std::string folder;
  if (!relativeTo.empty()) {
    folder = PortableScript::Absolute(relativeTo, std::string());
    struct stat info;
    // Absolute gives a path for a folder that does not exist too, so its existence is asked here.
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
      return {400, ErrorBody("expected a folder to name the models from after relative-to=, "
                             "found '" +
                                 relativeTo.substr(0, 200) + "': no folder " +
                                 folder.substr(0, 400),
                             0, 0)};
  }
  const std::string header =
      "# A session recorded by 'vorhost serve': every statement that ran, each followed by what\n"
      "# it did. " +
      (folder.empty() ? std::string("Replay it as a test:  vorhost --check FILE\n")
                      : "Its models and modules are named from " + folder +
                            ":\n# save it there and replay it from there as a test:  vorhost "
                            "--check FILE\n");
  // Made from the options, not from the copies that were loaded, which go with the session.
  const std::string loads =
      PortableScript::LoadLines(_options.modules, folder, ModuleLocator::DefaultModuleName());
  Answer answer{200, ""};
  answer.script = _journal.Snapshot(header + loads, folder);
  answer.type = "text/plain; charset=utf-8";
  return answer;
}

// Usually finds the bytes NoteImports had written ahead. It writes them itself when that thread
// could not be made or did not succeed.
ServeSession::Answer ServeSession::Model(const std::string& name, const std::string& version) {
#ifdef VORHOST_HAVE_STEP
  if (const VORStepImport* import = _executor ? _executor->Imports()->Find(name) : nullptr) {
    // Comes before the reference below: SerialOf erases the entry of this name when the import is
    // another one, and a reference taken earlier would dangle.
    const long serial = SerialOf(name, import);
    Glb& glb = _glb[name];
    // The thread writes content, so it has to be done before content is looked at.
    glb.Wait();
    if (glb.serial != serial || !glb.content) {
      std::string bytes;
      std::string error;
      if (FAILED(import->WriteGlbBytes(&bytes, 0, &error))) {
        // Nothing half made stays behind, and the next request tries again.
        _glb.erase(name);
        return Refused(500, "the geometry could not be written: " + error);
      }
      glb.serial = serial;
      glb.content = std::make_shared<ServedContent>(std::move(bytes), "model/gltf-binary");
    }
    Answer answer{200, ""};
    // Shared, so the bytes outlive the entry when a later statement drops it before they are sent.
    answer.content = glb.content;
    // The URL the state gives names this very import: what it answers never changes.
    answer.cacheControl =
        version == Version(serial) ? "private, max-age=31536000, immutable" : "no-cache";
    return answer;
  }
#else
  (void)version;
#endif
  return Refused(404, "expected an imported model, found '" + name + "'");
}

ServeSession::Answer ServeSession::TreeChildren(const std::string& model, long parent, long offset,
                                                long limit) {
  Answer refusal{404, ""};
  const TreeIndex* index = TreeOf(model, &refusal);
  if (!index) return refusal;
  // Only the first thing wrong is told: each test is passed over once bad holds a message.
  std::string bad = OutOfRange("offset", offset, 0, LONG_MAX);
  if (bad.empty()) bad = OutOfRange("limit", limit, 0, TreeDocument::MaxChildren);
  if (bad.empty() && parent < -1)
    bad = "expected parent= a row or -1, found " + std::to_string(parent);
  if (!bad.empty()) return Refused(400, bad);
  // With 5 rows, 4 is the last that passes and 5 is answered 404: well formed, but no row of this
  // tree.
  if (parent >= index->Size())
    return Refused(404, "expected parent= a row of " + model + " (0 to " +
                            std::to_string(index->Size() - 1) + ") or -1, found " +
                            std::to_string(parent));
  return {200, TreeDocument::Children(*index, parent, offset, limit)};
}

ServeSession::Answer ServeSession::TreeSearch(const std::string& model, const std::string& text,
                                              long limit) {
  Answer refusal{404, ""};
  const TreeIndex* index = TreeOf(model, &refusal);
  if (!index) return refusal;
  if (text.empty()) return Refused(400, "expected a text to search for after q=, found none");
  const std::string bad = OutOfRange("limit", limit, 0, TreeDocument::MaxMatches);
  if (!bad.empty()) return Refused(400, bad);
  return {200, TreeDocument::Search(*index, text, limit)};
}

ServeSession::Answer ServeSession::TreeReveal(const std::string& pathName) {
  const std::string::size_type colon = pathName.find(':');
  if (colon == std::string::npos || colon == 0)
    return Refused(404, "expected a path name NAME:..., found '" + pathName.substr(0, 200) + "'");
  // Everything before the first colon: 'a:b:c' is looked up in the model a.
  const std::string model = pathName.substr(0, colon);
  Answer refusal{404, ""};
  const TreeIndex* index = TreeOf(model, &refusal);
  if (!index) return refusal;
  long id = index->Find(pathName);
#ifdef VORHOST_HAVE_STEP
  // A 3D pick's path is no row's: the import knows the row it goes through.
  VORStepImport::Row row;
  const VORStepImport* import = _executor->Imports()->Find(model);
  // Asked only when no row has the path; the row found is then looked up by its own name.
  // _executor is there, since TreeOf found the import through it.
  if (id < 0 && import && import->FindRow(pathName.c_str(), &row)) id = index->Find(row.pathName);
#endif
  if (id < 0)
    return Refused(404, "expected the path name of a row or a 3D pick of " + model + ", found '" +
                            pathName.substr(0, 200) + "'");
  return {200, TreeDocument::Reveal(*index, id)};
}

// Answers names in the order asked, with repeats kept: '3,7-9' becomes the runs 3 to 3 and 7 to 9,
// four names. Every item is checked before the first name is made.
ServeSession::Answer ServeSession::PickNames(const std::string& model, const std::string& list) {
  Answer refusal{404, ""};
  const TreeIndex* index = TreeOf(model, &refusal);
  if (!index) return refusal;
  const long picks = index->PickCount();
  std::vector<std::pair<long, long>> runs;  // inclusive
  long total = 0;
  if (list.empty()) return Refused(400, "expected at= ordinals of 3D picks, found none");
  // Every item between commas is read, the one after the last comma too: "1," has an empty one.
  for (std::size_t at = 0; at <= list.size();) {
    std::size_t comma = list.find(',', at);
    if (comma == std::string::npos) comma = list.size();
    const std::string item = list.substr(at, comma - at);
    at = comma + 1;
    const std::size_t dash = item.find('-');
    long run[2] = {-1, -1};
    bool good = !item.empty();
    for (int k = 0; k < 2 && good; ++k) {
      // A lone number is read as both ends of its run. In '1-2-3' the second end is '2-3', which
      // the test for digits refuses.
      const std::string number =
          dash == std::string::npos ? item : (k ? item.substr(dash + 1) : item.substr(0, dash));
      // Twelve digits at most, so that stol stays within a 64-bit long and does not throw.
      good = !number.empty() && number.size() <= 12 &&
             number.find_first_not_of("0123456789") == std::string::npos;
      if (good) run[k] = std::stol(number);
    }
    // With the ends in order, only the second has to be held against the number of picks.
    if (!good || run[0] > run[1] || run[1] >= picks)
      return Refused(400, "expected at= ordinals from 0 to " + std::to_string(picks - 1) +
                              " (N or N-M, comma-separated), found '" + item.substr(0, 40) + "'");
    total += run[1] - run[0] + 1;
    // Counted run by run, so an overlong request ends before any text is built for it.
    if (total > MaxPickNames)
      return Refused(400, "expected at most " + std::to_string(MaxPickNames) +
                              " names a request, found more in at=");
    runs.emplace_back(run[0], run[1]);
  }
  if (runs.empty()) return Refused(400, "expected at= ordinals of 3D picks, found none");
  std::string body = "{\"model\":" + Q(model) + ",\"names\":[";
  bool first = true;
  for (const auto& run : runs)
    for (long ordinal = run.first; ordinal <= run.second; ++ordinal) {
      body += (first ? "" : ",") + Q(index->PickPathName(index->PickRow(ordinal)));
      first = false;
    }
  return {200, body + "]}"};
}

// Gives one entry for each line that is not empty, in the same order, so the caller can match them
// by position: null for an unknown name, a count of 1 for a pick, and for a row the picks below
// it.
ServeSession::Answer ServeSession::PickRanges(const std::string& model,
                                              const std::string& pathNames) {
  Answer refusal{404, ""};
  const TreeIndex* index = TreeOf(model, &refusal);
  if (!index) return refusal;
  std::string body = "{\"model\":" + Q(model) + ",\"ranges\":[";
  bool first = true;
  for (std::size_t at = 0; at < pathNames.size();) {
    std::size_t end = pathNames.find('\n', at);
    if (end == std::string::npos) end = pathNames.size();
    std::string_view name(pathNames.data() + at, end - at);
    at = end + 1;
    // Lines may end as a text file's do elsewhere: no path name ends in '\r'.
    if (!name.empty() && name.back() == '\r') name.remove_suffix(1);
    if (name.empty()) continue;
    body += first ? "" : ",";
    first = false;
    // A pick's name is tried before a row's; pick in the answer says which of the two it was.
    long firstPick = index->FindPick(name);
    long count = 1;
    const bool pick = firstPick >= 0;
    if (!pick) {
      const long id = index->Find(name);
      if (id < 0) {
        body += "null";
        continue;
      }
      index->PicksBelow(id, &firstPick, &count);
    }
    body += "{\"first\":" + std::to_string(firstPick) + ",\"count\":" + std::to_string(count) +
            ",\"pick\":" + (pick ? "true" : "false") + "}";
  }
  // first is still true only when no line held a name.
  if (first) return Refused(400, "expected path names in the body, one a line, found none");
  return {200, body + "]}"};
}

// The index stays owned by _trees: the pointer holds until the import is replaced or dropped, so
// it is used within one request and not kept. Null means that *refusal has the answer to give.
const TreeIndex* ServeSession::TreeOf(const std::string& name, Answer* refusal) {
#ifdef VORHOST_HAVE_STEP
  if (const VORStepImport* import = _executor ? _executor->Imports()->Find(name) : nullptr) {
    const long serial = SerialOf(name, import);
    KeptTree& tree = _trees[name];
    tree.Wait();
    // NoteImports sets the serial before its thread starts, so once Wait is over a serial that
    // matches means a finished index or a finished error.
    if (tree.serial != serial) {
      tree.serial = serial;
      tree.error.clear();
      tree.index = IndexOf(*import, &tree.error);
    }
    if (tree.index) return tree.index.get();
    // Kept too: a tree refused once is refused at once after.
    *refusal = Refused(422, tree.error);
    return nullptr;
  }
#endif
  *refusal = Refused(404, "expected an imported model, found '" + name + "'");
  return nullptr;
}

// A std::thread destroyed while joinable ends the process, so erasing an entry first waits for its
// thread.
ServeSession::KeptTree::~KeptTree() {
  Wait();
}

void ServeSession::KeptTree::Wait() {
  if (building.joinable()) building.join();
}

ServeSession::Glb::~Glb() {
  // For the same reason as KeptTree: an entry erased or cleared may still have its writer at work.
  Wait();
}

void ServeSession::Glb::Wait() {
  if (building.joinable()) building.join();
}

// Waits for the writers of glTF as well: both kinds of thread read an import that the next
// statement may replace or unload.
void ServeSession::WaitForTreeIndexes() {
  for (auto& tree : _trees) tree.second.Wait();
  for (auto& glb : _glb) glb.second.Wait();
}

// Gives the same number for as long as the name stands for the same import, and a new one after:
// the first import gets 1, its replacement perhaps 2. No number is given twice, and 0 is left to
// mean none. What was made from the import before is erased.
long ServeSession::SerialOf(const std::string& name, const void* import) {
  Seen& seen = _seen[name];
  if (seen.import != import || !seen.serial) {
    seen.import = import;
    seen.serial = ++_serials;
    _glb.erase(name);
    _trees.erase(name);
  }
  return seen.serial;
}

void ServeSession::TellFailure(const std::string& message) {
  // The line here is the statement's running number in the session, the one Input printed it
  // under, not its line in the request.
  _capture.Add("{\"line\":" + std::to_string(_statements) + ",\"error\":" + Q(message) + "}");
}

// Brings what is kept into step with the imports after a statement: first it drops what belongs to
// imports that are gone or replaced, then it starts making the tree and the glTF of the new ones.
void ServeSession::NoteImports() {
#ifdef VORHOST_HAVE_STEP
  SessionImports* imports = _executor->Imports();
  for (auto seen = _seen.begin(); seen != _seen.end();) {
    if (imports->Find(seen->first) == seen->second.import) {
      ++seen;
      continue;
    }
    _glb.erase(seen->first);
    _trees.erase(seen->first);
    // erase gives the next entry, so the loop moves on by itself only past an entry it keeps.
    seen = _seen.erase(seen);
  }
  for (const std::string& name : imports->Names()) {
    const VORStepImport* import = imports->Find(name);
    const long serial = SerialOf(name, import);
    KeptTree& tree = _trees[name];
    // An import whose tree was already begun is passed over altogether, its glTF too; Model writes
    // that when asked, if need be.
    if (!import || tree.serial == serial || tree.building.joinable()) continue;
    // The import is only read (its rows), and stays until the next statement, which waits.
    tree.serial = serial;
    tree.error.clear();
    tree.index.reset();
    try {
      // The thread holds a reference to the map's entry. The entry outlives it because its
      // destructor waits.
      tree.building = std::thread([&tree, import] {
        try {
          // An exception that left a thread would end the process, so it is caught and kept as the
          // error that TreeOf then answers with.
          tree.index = IndexOf(*import, &tree.error);
        } catch (const std::exception& e) {
          tree.index.reset();
          tree.error = std::string("the tree of ") + import->GetName() +
                       " could not be indexed: " + e.what();
        }
      });
    } catch (const std::system_error&) {
      tree.serial = 0;  // no thread to spare: made when first asked, as it was
    }
    Glb& glb = _glb[name];
    if (glb.serial == serial || glb.building.joinable()) continue;
    glb.serial = serial;
    // Emptied first, so that after a write that fails Model finds no content and writes it itself.
    glb.content.reset();
    try {
      glb.building = std::thread([&glb, import] {
        try {
          std::string bytes;
          std::string error;
          if (FAILED(import->WriteGlbBytes(&bytes, 0, &error))) return;  // said when asked
          auto content = std::make_shared<ServedContent>(std::move(bytes), "model/gltf-binary");
          // Compressed now, so that the first request for it need not wait for that.
          content->Gzipped();
          // Set last, when the content is complete.
          glb.content = std::move(content);
        } catch (const std::exception&) {
          glb.content.reset();  // written again when asked, which says why it cannot be
        }
      });
    } catch (const std::system_error&) {
      // As for the tree: 0 matches no import, so Model writes the bytes when they are asked for.
      glb.serial = 0;
    }
  }
#endif
}

std::string ServeSession::Version(long serial) const {
  // Serial 3 of a run 5f2a gives '3-5f2a'. The run keeps apart the URLs of two runs, which a
  // browser may hold for a year.
  return std::to_string(serial) + "-" + _run;
}

// Imports one model of the command line as if it had been typed. *cancelled is written only on
// failure, so the caller sets it beforehand; when it comes back true the page has been told and
// the journal has a comment in place of the import.
bool ServeSession::Import(const std::string& model, std::string* error, bool* cancelled) {
  std::string text = "import " + PortableScript::Absolute(model, std::string());
  SessionStatement statement;
  std::string message;
  WaitForTreeIndexes();
  const bool parsed =
      SessionParser::ParseLine(text, 0, &statement, &message) == SessionParser::Parsed;
  // Printed and counted before it runs, so that a failure is told under its number.
  if (parsed) _capture.Printer()->Input(++_statements, text, false);
  if (!parsed || _executor->Execute(statement, &message) != SessionExecutor::Done) {
    *error = "vorhost serve: " + model + ": " + message;
    // A read cancelled from the page is the session's to tell, not serve's end.
    *cancelled = parsed && _executor->LastFailureWasCancel();
    if (*cancelled) {
      TellFailure(message);
      _journal.AddSetUp("# cancelled when it was read: " + text);
    }
    return false;
  }
  NoteImports();
  _journal.AddSetUp(text);
  return true;
}

json_text::Document ServeSession::Models() {
  json_text::Document models = json_text::Document::array();
#ifdef VORHOST_HAVE_STEP
  SessionImports* imports = _executor->Imports();
  for (const std::string& name : imports->Names()) {
    const VORStepImport* import = imports->Find(name);
    if (!import) continue;
    const VORStepImport::Counts counts = import->GetCounts();
    // The label is the last part of the path: '/w/a.step' gives 'a.step'. Without a slash, npos +
    // 1 is 0 and the whole path is taken.
    const std::string& file = import->GetFilePath();
    models.push_back(
        {{"name", import->GetName()},
         {"file", file},
         {"url", "/api/model/" + import->GetName() + ".glb?v=" + Version(SerialOf(name, import))},
         {"rows", counts.rows},
         {"picks", counts.pickPaths},
         {"label", file.substr(file.rfind('/') + 1)}});
  }
#endif
  return models;
}

// Ends the session's work but keeps the object: Rebuild makes a new executor after it, and the
// destructor calls it for the last time. The order counts: the reader first, then the listeners,
// then the threads that read imports, then the executor that holds them.
void ServeSession::Finish() {
  // A start whose models are still being read is not waited for.
  if (_startReader.joinable()) {
    // Cancelled before it is joined, or this would wait until the file had been read to its end.
    CancelImports();
    JoinStart();
  }
  if (_listening) {
    VOREventStream::RemoveListener(_capture.Printer());
    VOREventStream::RemoveListener(&_log);
    VOREventStream::RemoveListener(&_journal);
    _listening = false;
  }
  // Clearing these joins their threads, which has to happen while the imports are still there.
  _glb.clear();
  _trees.clear();
  // _serials is not set back, so an import made after a reload gets a new number, and a URL from
  // before does not pass for it.
  _seen.clear();
  if (_executor) _executor->Finish();
}

// Finds the column of the word that a message quotes after its last 'found'. For the line 'load
// foo' and a message ending in found 'foo', the word is at 5 and the column is 6. When there is no
// such word, the column of the first character that is no blank is given.
int ServeSession::ErrorColumn(const std::string& line, const std::string& message) {
  std::string::size_type first = line.find_first_not_of(" \t");
  int fallback = first == std::string::npos ? 1 : static_cast<int>(first) + 1;
  std::string::size_type found = message.rfind("found '");
  if (found == std::string::npos) return fallback;
  std::string word = message.substr(found + 7);
  // The last quote closes the word, so an apostrophe within it stays part of it.
  std::string::size_type close = word.rfind('\'');
  if (close != std::string::npos) word.erase(close);
  // A long word is quoted by its start only.
  std::string::size_type dots = word.find("...");
  if (dots != std::string::npos) word.erase(dots);
  if (word.empty()) return fallback;
  for (std::string::size_type at = line.find(word); at != std::string::npos;
       at = line.find(word, at + 1)) {
    // Only where a word or a part of a path begins: 'foo' is not found inside 'xfoo', but it is in
    // 'a/foo'.
    if (at == 0 || line[at - 1] == ' ' || line[at - 1] == '\t' || line[at - 1] == '/')
      return static_cast<int>(at) + 1;
  }
  return fallback;
}

// Line and column count from 1, and 0 means no place. Run counts on the body ending in the brace
// of the outer object.
std::string ServeSession::ErrorBody(const std::string& message, int line, int column) {
  return "{\"error\":{\"message\":" + Q(message) + ",\"line\":" + std::to_string(line) +
         ",\"column\":" + std::to_string(column) + "}}";
}
