#ifndef GatheredStream_h
#define GatheredStream_h

#include <httplib.h>

#include <chrono>
#include <string>

// A connection as httplib reads and writes it, once the gate has gathered a whole request: the
// bytes gathered are read first, then the socket (non-blocking, waited on with poll). Reads
// from the socket end at a deadline, writes wait at most writeMs each time.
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

 private:
  int _fd;
  std::string _gathered;
  std::size_t _at = 0;
  std::chrono::steady_clock::time_point _readDeadline;
  int _writeMs;
};

#endif
