#ifndef GatheredStream_h
#define GatheredStream_h

#include <httplib.h>

#include <chrono>
#include <string>

// A connection as httplib reads and writes it, once the gate has gathered a whole request: the
// bytes gathered are read first, then the socket (non-blocking, waited on with poll). Reads
// from the socket end at a deadline. A write never waits for the client to read: what the
// socket does not take at once is kept (Unsent), for the body sender to send after the answer.
// Only a writer that goes on writing (an event stream) past kUnsentCap kept waits, writeMs at
// most each time, for the socket to take some.
class GatheredStream : public httplib::Stream {
 public:
  GatheredStream(int fd, std::string gathered, int readMs, int writeMs);

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return _fd; }

  // What was gathered and not read: the start of the connection's next request.
  std::string Unread() const { return _gathered.substr(_at); }
  // What was written and the socket did not take yet.
  std::string TakeUnsent();
  // Waits (writeMs at most each time the socket takes nothing) until the socket took all that
  // was written: for a writer about to wait for more to write (an event stream), so that what
  // it wrote reaches the client meanwhile. False when the connection broke or stalled.
  bool Drain();

  static const std::size_t kUnsentCap = 256u << 10;

 private:
  int _fd;
  std::string _gathered;
  std::size_t _at = 0;
  // Sends what is kept, as much as the socket takes now; false when the connection broke.
  bool Flush();

  std::chrono::steady_clock::time_point _readDeadline;
  int _writeMs;
  std::string _unsent;
};

#endif
