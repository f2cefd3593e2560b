#ifndef BodySender_h
#define BodySender_h

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "WakePipe.h"

// Answers' bodies, sent on one thread that polls every connection they go to: a worker writes
// an answer's head and hands the rest here, so that a client that reads slowly, or not at all,
// holds its socket and what is left of its body, never a thread the page's requests need. What
// is sent is read from its source a piece at a time (a page file's or a model's bytes, shared
// and never copied; the session's script from its journal), so that many clients of a large
// download hold little more than one.
//
// A connection that takes no byte for stallMs is closed; beyond maxSending connections, the one
// that took none the longest.
class BodySender {
 public:
  // What is left to send of one answer, a piece at a time.
  class Source {
   public:
    virtual ~Source() = default;
    // The next piece (*data, *size, valid until the next call); false at the end, with *broken
    // set when the source failed before its end (the connection is then cut short).
    virtual bool Next(const char** data, std::size_t* size, bool* broken) = 0;
  };
  struct Limits {
    int stallMs = 30000;
    std::size_t maxSending = 256;
  };
  // Called on the sender's thread when a connection is done with: whole when every byte went.
  // It owns fd from then on.
  typedef std::function<void(int fd, bool whole)> Then;

  explicit BodySender(const Limits& limits);
  ~BodySender();
  BodySender(const BodySender&) = delete;
  BodySender& operator=(const BodySender&) = delete;

  bool Start(std::string* error);
  // Any thread: sends unsent, then what source gives (may be null), on fd (non-blocking), then
  // calls then. After Stop, then(fd, false) at once.
  void Send(int fd, std::string unsent, std::unique_ptr<Source> source, Then then);
  // Ends every connection (not whole) and the thread.
  void Stop();
  std::size_t Sending() const;

 private:
  struct Connection;
  typedef std::chrono::steady_clock Clock;

  void Run();
  // Sends what the socket takes; false when the connection is done with.
  bool Push(Connection& connection);
  void Wake();

  Limits _limits;
  std::thread _thread;
  WakePipe _wake;
  mutable std::mutex _mutex;
  std::vector<std::unique_ptr<Connection>> _queued;   // under _mutex
  bool _stopped = false;                              // under _mutex
  std::size_t _count = 0;                             // under _mutex: queued + sending
  std::vector<std::unique_ptr<Connection>> _sending;  // the sender's thread only
};

#endif
