#ifndef ServeServer_h
#define ServeServer_h

#include <cstddef>
#include <memory>
#include <string>

class EventHub;
class HostTaskQueue;
class ServeSession;

// The HTTP side of 'vorhost serve', on 127.0.0.1 only. Every request is checked first: its Host
// must be the address served (no DNS rebinding), its Origin, when it has one, the page's own;
// anything else gets a 4xx with a JSON error and changes nothing; so does a known address asked
// with a method it is not served for (405, with Allow). Work on the host is handed to the host
// thread through the queue.
//
// A connection holds a thread only while a request it sent whole is handled (or while it reads
// an event stream): until then it waits in a gate that polls every connection on one thread,
// so that clients that send slowly, send heads without end or keep connections open take no
// thread from the page. Likewise, an answer's body is sent after its head by a thread that
// polls every connection still being sent to (BodySender): a client that does not read takes no
// thread either.
//
//   GET  /                    the page: files from the page folder, read once at start, with
//                             ETags and their gzip forms (revalidated on each load)
//   GET  /api/state           the session's state, JSON
//   POST /api/run             statements (the body, text) -> the records they made, or the error
//   GET  /api/preselect?path= would the focused command take that path? (changes nothing)
//   GET  /api/acceptance?models=NAME[,NAME...]  what it would answer for every 3D pick of
//                             those models, in one call (changes nothing)
//   GET  /api/events[?from=N] the live transcript as Server-Sent Events, from after record N
//                             (or the Last-Event-ID a reconnecting browser sends)
//   GET  /api/session[?relative-to=DIR]  the session so far as a script (a download), its
//                             models and modules by their absolute paths, or named from DIR
//   GET  /api/model/NAME.glb[?v=K]  an imported model's geometry, binary glTF, with an ETag;
//                             kept by the browser for good under the v= the state gives
//   GET  /api/tree/children?model=NAME[&parent=ID][&offset=O][&limit=L]
//   GET  /api/tree/search?model=NAME&q=TEXT[&limit=L]
//   GET  /api/tree/reveal?path=PATHNAME
//                             an import's tree in pieces (see TreeDocument)
class ServeServer {
 public:
  struct Limits {
    std::size_t maxBody = 64 * 1024;  // bytes of a request body
    int maxStreams = 16;              // live event streams open at once
    int streamWaitMs = 5000;          // a stream's keep-alive interval
    bool streamsEndWhenIdle = false;  // a stream ends once it has caught up (the fuzz target)
    // A request is read whole before a thread is given to it: its head within these caps, the
    // whole of it within requestMs of its first byte; a connection idle between requests for
    // idleMs ends, and beyond maxWaiting of them the one that waited longest.
    std::size_t maxHeadBytes = 64 * 1024;
    int maxHeaderLines = 100;
    int requestMs = 10000;
    int idleMs = 5000;
    std::size_t maxWaiting = 512;
    // An answer's body is sent on a thread of its own, whatever the client reads: a connection
    // that takes none of it for sendStallMs ends, and beyond maxSending of them the one that
    // took none the longest.
    int sendStallMs = 30000;
    std::size_t maxSending = 256;
  };

  // All borrowed; pageDir may be "" (no page, the API only). Its files are read here; Bind
  // fails when they could not be.
  ServeServer(HostTaskQueue* queue, ServeSession* session, EventHub* hub,
              const std::string& pageDir, const Limits& limits);
  ~ServeServer();
  ServeServer(const ServeServer&) = delete;
  ServeServer& operator=(const ServeServer&) = delete;

  // Binds 127.0.0.1:port (0: a free port). False with *error set.
  bool Bind(int port, std::string* error);
  int Port() const;
  // Serves until Stop; call on a thread that is not the host thread. False when the listening
  // failed (not when Stop ended it).
  bool Listen();
  // Any thread: ends the streams and the listening.
  void Stop();
  // Connections waiting for a request to come whole, or between requests.
  std::size_t Waiting() const;

  // One raw HTTP request, handled as if it came on a connection, and the raw response; the
  // served port is taken to be port. For the fuzz target.
  std::string HandleRaw(const std::string& request, int port);

 private:
  class Impl;
  std::unique_ptr<Impl> _impl;
};

#endif
