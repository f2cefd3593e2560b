#ifndef ConnectionGate_h
#define ConnectionGate_h

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RequestHead.h"
#include "WakePipe.h"

// Connections between requests: each waits here, on one thread that polls them all, until a
// whole request has come on it (it is then handed on), or its time is up, or its head is too
// large (it is then answered and closed). No thread is held by a client that sends slowly, a
// connection kept alive between requests, or a head that never ends.
//
// A request must come whole within requestMs of its first byte; a connection with nothing on
// it is closed after idleMs. Beyond maxWaiting connections, the one that has waited longest is
// closed to make room.
class ConnectionGate {
 public:
  struct Limits {
    RequestHead::Caps caps;
    int idleMs = 5000;
    int requestMs = 10000;
    std::size_t maxWaiting = 512;
  };
  // A connection with a whole request: its socket (owned from then on), the bytes read from it
  // (the request first; any more are the next request's) and the requests it had before.
  // Called on the gate's thread: it hands the work on and returns.
  typedef std::function<void(int fd, std::string bytes, int served)> Dispatch;

  ConnectionGate(const Limits& limits, Dispatch dispatch);
  ~ConnectionGate();
  ConnectionGate(const ConnectionGate&) = delete;
  ConnectionGate& operator=(const ConnectionGate&) = delete;

  // Starts the gate's thread. False with *error set.
  bool Start(std::string* error);
  // Any thread: the gate owns fd from now on, with bytes already read from it. After Stop, fd
  // is closed at once.
  void Admit(int fd, std::string bytes, int served);
  // Closes every waiting connection and ends the thread; later admissions are closed.
  void Stop();
  std::size_t Waiting() const;

 private:
  struct Connection;
  typedef std::chrono::steady_clock Clock;

  void Run();
  void TakeAdmitted();
  // Reads what there is; false when the connection is done with (handed on or closed).
  bool Read(Connection& connection);
  // Hands on a whole request or refuses: false when the connection left the gate.
  bool Look(Connection& connection);
  void Refuse(Connection& connection, RequestHead::Kind kind, bool timedOut);
  // How long connection may stay as it is since it came or its request began: lingering after a
  // refusal, a request coming, or nothing on it.
  std::chrono::milliseconds TimeAllowed(const Connection& connection) const;
  void Wake();

  Limits _limits;
  Dispatch _dispatch;
  std::thread _thread;
  WakePipe _wake;
  mutable std::mutex _mutex;
  std::vector<std::unique_ptr<Connection>> _admitted;  // under _mutex
  bool _stopped = false;                               // under _mutex
  std::vector<std::unique_ptr<Connection>> _waiting;   // the gate's thread only
  std::size_t _count = 0;                              // under _mutex: admitted + waiting
};

#endif
