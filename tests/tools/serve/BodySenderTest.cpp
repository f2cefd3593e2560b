// The sender of answers' bodies, on socket pairs: a body goes whole to a client that reads, one
// that reads nothing is let go after its allowance or to make room, and a source that breaks
// cuts its connection short.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "BodySender.h"

namespace {

// Bytes given in pieces of at most 64 KiB; breaks after breakAfter of them when it is not 0.
class PiecesSource : public BodySender::Source {
 public:
  PiecesSource(const std::string& bytes, std::size_t breakAfter = 0)
      : _bytes(bytes), _breakAfter(breakAfter) {}
  bool Next(const char** data, std::size_t* size, bool* broken) override {
    if (_breakAfter && _at >= _breakAfter) {
      *broken = true;
      return false;
    }
    if (_at >= _bytes.size()) return false;
    *data = _bytes.data() + _at;
    *size = std::min<std::size_t>(64u << 10, _bytes.size() - _at);
    _at += *size;
    return true;
  }

 private:
  const std::string& _bytes;
  std::size_t _breakAfter;
  std::size_t _at = 0;
};

// What the sender said of each connection, by its descriptor: whole (1) or not (0).
class Ends {
 public:
  BodySender::Then Then() {
    return [this](int fd, bool whole) {
      std::lock_guard<std::mutex> lock(_mutex);
      _ends[fd] = whole ? 1 : 0;
      _changed.notify_all();
    };
  }
  // The end of fd, or -1 when none came within ms.
  int Of(int fd, int ms) {
    std::unique_lock<std::mutex> lock(_mutex);
    _changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return _ends.count(fd) > 0; });
    return _ends.count(fd) ? _ends[fd] : -1;
  }

 private:
  std::mutex _mutex;
  std::condition_variable _changed;
  std::map<int, int> _ends;
};

struct Pair {
  Pair() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0) {
      server = ends[0];
      client = ends[1];
      fcntl(server, F_SETFL, fcntl(server, F_GETFL) | O_NONBLOCK);
    }
  }
  ~Pair() {
    close(server);
    close(client);
  }
  // What comes, up to size bytes or the end.
  std::string Read(std::size_t size) {
    std::string got;
    char buffer[65536];
    for (ssize_t n; got.size() < size && (n = recv(client, buffer, sizeof buffer, 0)) > 0;)
      got.append(buffer, static_cast<std::size_t>(n));
    return got;
  }
  int server = -1;
  int client = -1;
};

std::string Bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 23);
  return bytes;
}

TEST(BodySender, WholeToAReaderLetGoWhenStalledOrToMakeRoom) {
  const std::string body = Bytes(8u << 20);
  BodySender::Limits limits;
  limits.stallMs = 3000;
  limits.maxSending = 2;
  BodySender sender(limits);
  std::string error;
  ASSERT_TRUE(sender.Start(&error)) << error;
  Ends ends;
  Pair oldest, stalled, reader, broken;
  sender.Send(oldest.server, "", std::unique_ptr<BodySender::Source>(new PiecesSource(body)),
              ends.Then());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  sender.Send(stalled.server, "", std::unique_ptr<BodySender::Source>(new PiecesSource(body)),
              ends.Then());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // A third makes room: the one that took nothing the longest goes at once.
  sender.Send(reader.server, "head\r\n\r\n",
              std::unique_ptr<BodySender::Source>(new PiecesSource(body)), ends.Then());
  EXPECT_EQ(0, ends.Of(oldest.server, 2000));
  EXPECT_EQ(-1, ends.Of(stalled.server, 0));
  // Read, it goes whole, what was written before it first.
  EXPECT_TRUE(reader.Read(body.size() + 8) == "head\r\n\r\n" + body);
  EXPECT_EQ(1, ends.Of(reader.server, 5000));
  // One that reads nothing is let go after the allowance.
  EXPECT_EQ(0, ends.Of(stalled.server, 8000));
  // A source that breaks cuts its connection short.
  sender.Send(broken.server, "",
              std::unique_ptr<BodySender::Source>(new PiecesSource(body, 1u << 20)), ends.Then());
  std::thread drain([&] { broken.Read(body.size()); });
  EXPECT_EQ(0, ends.Of(broken.server, 5000));
  shutdown(broken.client, SHUT_RDWR);
  drain.join();
  sender.Stop();
  EXPECT_EQ(0u, sender.Sending());
}

}  // namespace
