#ifndef EventHub_h
#define EventHub_h

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// The live transcript that every open page follows: records (one JSON object each) numbered
// from 1 in the order the host made them. The host thread appends; each event stream reads from
// its own position on its own thread. The newest records are kept for streams that lag, as many
// as keep and no more bytes than keepBytes; a stream that falls further behind is told so and
// ends (the page reloads the state).
class EventHub {
 public:
  enum WaitResult { Records, Timeout, Closed, Lost };
  typedef std::vector<std::pair<long, std::string>> Batch;

  // keep: how many of the newest records are kept, in at most keepBytes; maxStreams: how many
  // streams may be open.
  EventHub(std::size_t keep, int maxStreams, std::size_t keepBytes = 64u << 20);

  // Appends a record and gives its number; a record given as a temporary is kept without a copy.
  long Append(std::string json);
  // The number of the newest record (0: none yet).
  long Last() const;
  // Waits until there are records after number after, or timeout, or Close: Records with up to
  // max of them in *out; Lost when the first of them is no longer kept.
  WaitResult Next(long after, std::chrono::milliseconds timeout, std::size_t max, Batch* out);
  // Ends every stream's wait; later waits give Closed at once.
  void Close();

  // A stream takes a slot for its life: false when maxStreams are open already.
  bool OpenStream();
  void CloseStream();
  int OpenStreams() const;
  // The bytes of the records kept.
  std::size_t KeptBytes() const;

 private:
  mutable std::mutex _mutex;
  std::condition_variable _changed;
  std::deque<std::string> _records;  // numbers _first .. _first + size - 1
  long _first = 1;
  std::size_t _keep;
  std::size_t _keepBytes;
  std::size_t _bytes = 0;
  int _maxStreams;
  int _streams = 0;
  bool _closed = false;
};

#endif
