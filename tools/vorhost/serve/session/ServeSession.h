#ifndef ServeSession_h
#define ServeSession_h

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <thread>
#include <vector>

#include "EventLog.h"
#include "ServeOptions.h"
#include "SessionJournal.h"
#include "TranscriptCapture.h"

class EventHub;
class JournalSnapshot;
struct SessionStatement;
class ServedContent;
class SessionExecutor;
class TreeIndex;

// The session behind the page: the same executor and language as a script, driven by requests.
// Every method runs on the host thread (through HostTaskQueue) and answers with an HTTP status
// and a JSON body; a refused or bad request changes nothing.
class ServeSession {
 public:
  struct Answer {
    int status;
    std::string body;
    std::string type = "application/json";
    // Set instead of body: bytes the session keeps, sent with their ETag and, when the client
    // takes it, their gzip form.
    std::shared_ptr<const ServedContent> content = nullptr;
    std::string cacheControl = std::string();  // "": the API's, nothing kept
    // Set instead of body: the session's script, read on the thread that sends it.
    std::shared_ptr<JournalSnapshot> script = nullptr;
  };

  ServeSession(const ServeOptions& options, EventHub* hub);  // both borrowed
  ~ServeSession();
  ServeSession(const ServeSession&) = delete;
  ServeSession& operator=(const ServeSession&) = delete;

  // Loads the modules, imports the models and runs the script, all on the calling thread (the
  // host thread). False with *error set ("file:line: message") when one of them fails.
  bool Start(std::string* error);
  // The start as vorhost serve makes it once it listens, on the host thread: loads the modules
  // (false with *error when one does not load), then reads the models named on the command line
  // on a thread of its own, as a page's imports are read, and hands them to the host thread in
  // one task given to toHost, which imports them and runs the script. Meanwhile the host thread
  // answers: the state names the models being read ("starting"); Run refuses statements (409),
  // which the server holds back with AwaitStart.
  // ended is called on the host thread when the start is over: true, or false with the error
  // that Start would give. Without models the start ends before StartReading returns.
  bool StartReading(const std::function<bool(const std::function<void()>&)>& toHost,
                    const std::function<void(bool, const std::string&)>& ended,
                    std::string* error);
  // Waits for the start's reading thread to end; once toHost can no longer run its task (the
  // queue stopped), CancelImports ends the read at once.
  void JoinStart();
  // Any thread but the host's: returns once no start is reading (at once when none is): the
  // start has ended, or its task could not run (the queue stopped).
  void AwaitStart();
  // Runs statements sent by a page: parsed whole first (a syntax error runs nothing: 400 with its
  // line and column), then run in order up to the first that fails (422, the ones before it have
  // run). Verbs that load code or end the server are refused (403). 200 with the records the
  // statements made, unmet expectations included.
  Answer Run(const std::string& text);
  // Any thread but the host's, before Run: reads the files that text's import statements name
  // (when imports are allowed), so that Run, on the host thread, only builds them and the page
  // keeps its answers while a large file is read. The reads' progress goes to the event stream
  // as {"progress":{"file":...,"phase":...,"done":...}} records.
  void PrepareImports(const std::string& text);
  // Any thread but the host's, or the host thread before it serves requests: reads the files for
  // their imports, as PrepareImports does.
  void PrepareFiles(const std::vector<std::string>& files);
  // Any thread: ends the reads that PrepareImports runs; their imports fail as "cancelled".
  void CancelImports();
  Answer State();
  // Would the focused command take a pick of the named path? Changes nothing (see
  // VORHostInput::Preselect).
  Answer Preselect(const std::string& pathName);
  // What the focused command would answer for every 3D pick of the named imports (a list
  // separated by commas), asked as Preselect asks, all in this one call: per model its picks,
  // how many would be taken, and the names of the fewer kind ("listed": "taken" or "refused"),
  // every other pick being of the other. Changes nothing. 409 when no command holds the focus,
  // 400 for no model named, 404 for one not imported, 422 for one larger than a page draws.
  Answer Acceptance(const std::string& models);
  // The session so far as a script for 'vorhost --check': its models and modules by their
  // absolute paths, or named from the folder relativeTo when it is not ""; 400 when that is no
  // folder. The answer's script is read on another thread, in pieces.
  Answer Script(const std::string& relativeTo);
  // The named model's geometry as binary glTF, made once per import. version: the v= of the
  // URL; the import's own (as the state gives it) lets the answer be kept for good.
  Answer Model(const std::string& name, const std::string& version);
  // The tree of an import in pieces (see TreeDocument), from its TreeIndex, made off the host
  // thread once the import is seen and kept for it. 404 for an unknown model or row, 400 for a
  // number out of range, 422 for a tree too large to hold.
  Answer TreeChildren(const std::string& model, long parent, long offset, long limit);
  Answer TreeSearch(const std::string& model, const std::string& text, long limit);
  // The rows from the root down to a row's path, or to the row a 3D pick's path belongs to.
  Answer TreeReveal(const std::string& pathName);
  // The 3D picks by ordinal, as the model's glTF numbers its uses. PickNames: the path names of
  // the ordinals listed ("0-99,105": single ones and inclusive runs, at most MaxPickNames in
  // all), in that order. PickRanges: for each path name of a line of pathNames, the ordinals of
  // the picks at or below it ({"first","count","pick"}: whether it is a 3D pick's own), null
  // for a name that is neither a row nor a pick of the model. 400 for a list that is none.
  static const long MaxPickNames = 100000;
  Answer PickNames(const std::string& model, const std::string& list);
  Answer PickRanges(const std::string& model, const std::string& pathNames);

  // Loads the modules given with --module anew (their files as they are now) and replays the
  // session on them: every statement that ran, each checked against what it did before. 200
  // with the records: a note of how many statements were replayed and how many differ, and an
  // error record for each difference. A module that does not load keeps the build that was
  // loaded (the note says why). why: what asked for it, for the note.
  Answer Reload(const std::string& why);
  // The module files to watch for a rebuild: those --module named by a path.
  std::vector<std::string> WatchedModules() const;

  // Releases what the session made and unloads its modules: the leak check can run after it.
  void Finish();

  // 1-based column of the word that message quotes ("found 'WORD'") in line, else of the first
  // word; 1 for a blank line.
  static int ErrorColumn(const std::string& line, const std::string& message);
  static std::string ErrorBody(const std::string& message, int line, int column);

 private:
  std::string _baseFolder;  // where relative models are found: the script's folder, else ""
  // The modules of --module are loaded from copies of their files, each in a folder of its own,
  // so that a rebuild neither changes the file mapped in the process nor, if it does not load,
  // leaves nothing to go back to.
  bool CopyModules(std::vector<std::string>* loaded, std::string* error);
  // The start's parts: the modules; the command line's models, absolute; once they are read,
  // their imports and the script.
  bool LoadStartModules(std::string* error);
  std::vector<std::string> StartModels() const;
  bool FinishStart(std::string* error);
  // PrepareFiles without clearing a cancel already asked for.
  void ReadFiles(const std::vector<std::string>& files);
  bool LoadModules(const std::vector<std::string>& loaded, std::string* error);
  // A new executor for the session, with the log and the journal listening.
  void MakeExecutor();
  // Runs a statement for the journal: recorded as line with the expectations of what it did;
  // false with *message when it failed, recorded as a comment and the failures armed after it.
  bool Recorded(const SessionStatement& statement, const std::string& line, std::string* message);
  // {"records":[...],"version":N}: the records since the last batch taken, and the version.
  std::string RecordsAnswer();
  // What went wrong with the journal's file since last told, as an error in the transcript.
  void TellJournalFailures();
  // Ends the session's host and makes a new one with the modules loaded (not yet listening).
  bool Rebuild(const std::vector<std::string>& loaded, std::string* error);
  void RemoveCopies();
  std::vector<std::string> _loadedModules;  // what was loaded for each --module
  std::mutex _executorSwap;  // held by a read ahead (another thread) and by a reload's swap
  std::string _copies;       // the copies' folder, "" until made
  long _copySerial = 0;
  // Imports one of the start's models; false with *error, and *cancelled when its read was
  // cancelled (told in the transcript then).
  bool Import(const std::string& model, std::string* error, bool* cancelled);
  nlohmann::ordered_json Models();
  // Each import the session sees gets a serial of its own, by which what is kept for it is
  // told from what was kept for an earlier import of the name (which may have had its address).
  long SerialOf(const std::string& name, const void* import);
  // After each statement: forgets the imports gone, and what was kept for them.
  void NoteImports();
  // Tells the transcript that the statement numbered last failed, and why.
  void TellFailure(const std::string& message);
  // The v= of a model's URL: the serial, and this run's own mark, since a browser keeps what an
  // earlier run on this port answered.
  std::string Version(long serial) const;
  // The named import's index, made when first asked; null with *refusal set when there is none.
  const TreeIndex* TreeOf(const std::string& name, Answer* refusal);

  ServeOptions _options;
  TranscriptCapture _capture;
  EventLog _log;
  SessionJournal _journal;
  std::unique_ptr<SessionExecutor> _executor;
  struct Seen {
    const void* import = nullptr;
    long serial = 0;
  };
  std::map<std::string, Seen> _seen;  // by name
  long _serials = 0;
  std::string _run;
  // An import's geometry, written and gzipped on a thread of its own as soon as the import is
  // seen (a large model's takes a second, which the page's first frame would wait for), else
  // when first asked; waited for as the tree index is.
  struct Glb {
    ~Glb();
    void Wait();
    long serial = 0;  // of the import it was made of
    std::shared_ptr<const ServedContent> content;
    std::thread building;
  };
  std::map<std::string, Glb> _glb;  // each import's geometry
  // An import's tree index is built on a thread of its own as soon as the import is seen, so that
  // the host thread does not wait for it; it is waited for where it is read, and before any
  // statement runs (a statement may end the import it reads).
  struct KeptTree {
    ~KeptTree();
    void Wait();
    long serial = 0;
    std::unique_ptr<TreeIndex> index;
    std::string error;  // why there is none
    std::thread building;
  };
  std::map<std::string, KeptTree> _trees;  // each import's, by name
  // Before a statement runs: no index is being read from an import it may end.
  void WaitForTreeIndexes();
  EventHub* _hub;
  volatile int _cancelImports = 0;
  // While the start's models are read (StartReading): set on the host thread, read on others too.
  std::atomic<bool> _starting{false};
  std::mutex _startMutex;  // guards the end of _starting, for AwaitStart
  std::condition_variable _startOver;
  void EndStarting();
  std::vector<std::string> _startModels;  // host thread: what the state says is being read
  std::thread _startReader;
  int _statements = 0;
  long _version = 0;  // counts the statements that ran: the page's state is stale when it moved
  bool _listening = false;
};

#endif
