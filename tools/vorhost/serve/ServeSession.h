#ifndef ServeSession_h
#define ServeSession_h

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "EventLog.h"
#include "ServeOptions.h"
#include "SessionJournal.h"
#include "TranscriptCapture.h"

class EventHub;
class SessionExecutor;

// The session behind the page: the same executor and language as a script, driven by requests.
// Every method runs on the host thread (through HostTaskQueue) and answers with an HTTP status
// and a JSON body; a refused or bad request changes nothing.
class ServeSession {
 public:
  struct Answer {
    int status;
    std::string body;
    std::string type = "application/json";
  };

  ServeSession(const ServeOptions& options, EventHub* hub);  // both borrowed
  ~ServeSession();
  ServeSession(const ServeSession&) = delete;
  ServeSession& operator=(const ServeSession&) = delete;

  // Loads the modules, imports the models and runs the script. False with *error set ("file:line:
  // message") when one of them fails.
  bool Start(std::string* error);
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
  // Any thread: ends the reads that PrepareImports runs; their imports fail as "cancelled".
  void CancelImports();
  Answer State();
  // Would the focused command take a pick of the named path? Changes nothing (see
  // VORHostInput::Preselect).
  Answer Preselect(const std::string& pathName);
  // The session so far as a script for 'vorhost --check'.
  Answer Script();
  // The named model's geometry as binary glTF.
  Answer Model(const std::string& name);

  // Releases what the session made and unloads its modules: the leak check can run after it.
  void Finish();

  // 1-based column of the word that message quotes ("found 'WORD'") in line, else of the first
  // word; 1 for a blank line.
  static int ErrorColumn(const std::string& line, const std::string& message);
  static std::string ErrorBody(const std::string& message, int line, int column);

 private:
  std::string StateExpectations() const;
  bool Import(const std::string& model, std::string* error);
  std::string ImportedRows() const;
  std::string Models() const;

  ServeOptions _options;
  TranscriptCapture _capture;
  EventLog _log;
  SessionJournal _journal;
  std::unique_ptr<SessionExecutor> _executor;
  struct Glb {
    const void* import;  // the import it was made of: a new import of the name makes it anew
    std::string bytes;
  };
  std::map<std::string, Glb> _glb;  // each import's geometry, made when first asked
  EventHub* _hub;
  volatile int _cancelImports = 0;
  int _statements = 0;
  long _version = 0;  // counts the statements that ran: the page's state is stale when it moved
  bool _listening = false;
};

#endif
