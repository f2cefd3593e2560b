#include "ConnectionGate.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

struct ConnectionGate::Connection {
  Connection(int socket, std::string read, int requests, const RequestHead::Caps& caps)
      : fd(socket), bytes(std::move(read)), served(requests), head(caps), since(Clock::now()) {}
  ~Connection() {
    if (fd >= 0) close(fd);
  }
  int fd;
  std::string bytes;
  int served;
  RequestHead head;
  Clock::time_point since;  // when it came to the gate, or its request's first byte came
  bool started = false;     // a byte of the request has come
  bool closing = false;     // answered with a refusal: what still comes is read and dropped
};

namespace {

// How long a refused connection is read from, so that its answer is not lost to a reset.
const int kLingerMs = 1000;

}  // namespace

ConnectionGate::ConnectionGate(const Limits& limits, Dispatch dispatch)
    : _limits(limits), _dispatch(std::move(dispatch)) {}

ConnectionGate::~ConnectionGate() {
  Stop();
}

bool ConnectionGate::Start(std::string* error) {
  if (!_wake.Open("the connection gate", error)) return false;
  _thread = std::thread([this] { Run(); });
  return true;
}

void ConnectionGate::Admit(int fd, std::string bytes, int served) {
  std::unique_ptr<Connection> connection(
      new Connection(fd, std::move(bytes), served, _limits.caps));
  {
    std::lock_guard<std::mutex> lock(_mutex);
    if (_stopped || !_wake.IsOpen()) return;  // closed as it goes
    // Non-blocking from here on: the gate reads what there is, a handler waits with poll.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    _admitted.push_back(std::move(connection));
    ++_count;
  }
  Wake();
}

void ConnectionGate::Stop() {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    if (_stopped) return;
    _stopped = true;
  }
  Wake();
  if (_thread.joinable()) _thread.join();
  std::lock_guard<std::mutex> lock(_mutex);
  _admitted.clear();
  _count = 0;
  _wake.Close();
}

std::size_t ConnectionGate::Waiting() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _count;
}

void ConnectionGate::Wake() {
  std::lock_guard<std::mutex> lock(_mutex);
  _wake.Wake();
}

std::chrono::milliseconds ConnectionGate::TimeAllowed(const Connection& connection) const {
  return std::chrono::milliseconds(connection.closing   ? kLingerMs
                                   : connection.started ? _limits.requestMs
                                                        : _limits.idleMs);
}

void ConnectionGate::Run() {
  std::vector<pollfd> polled;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(_mutex);
      if (_stopped) break;
    }
    TakeAdmitted();
    // The nearest deadline bounds the wait.
    const Clock::time_point now = Clock::now();
    auto wait = std::chrono::milliseconds(1000);
    for (const auto& connection : _waiting) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          connection->since + TimeAllowed(*connection) - now);
      wait = std::max(std::chrono::milliseconds(0), std::min(wait, left));
    }
    polled.assign(1, pollfd{_wake.ReadEnd(), POLLIN, 0});
    for (const auto& connection : _waiting) polled.push_back(pollfd{connection->fd, POLLIN, 0});
    if (poll(polled.data(), polled.size(), static_cast<int>(wait.count()) + 1) < 0 &&
        errno != EINTR)
      break;
    if (polled[0].revents) _wake.Drain();
    // Connections are looked at in the order polled; those that leave are dropped after.
    const Clock::time_point later = Clock::now();
    std::vector<bool> keep(_waiting.size(), true);
    for (std::size_t i = 0; i < _waiting.size(); ++i) {
      Connection& connection = *_waiting[i];
      if (polled[i + 1].revents && !Read(connection)) {
        keep[i] = false;
        continue;
      }
      if (later - connection.since < TimeAllowed(connection)) continue;
      // A connection with nothing on it ends quietly; a request that did not come whole is told.
      if (connection.started && !connection.closing)
        Refuse(connection, RequestHead::Incomplete, true);
      else
        keep[i] = false;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < _waiting.size(); ++i)
      if (keep[i]) _waiting[kept++] = std::move(_waiting[i]);
    std::lock_guard<std::mutex> lock(_mutex);
    _count -= _waiting.size() - kept;
    _waiting.resize(kept);
  }
  std::lock_guard<std::mutex> lock(_mutex);
  _count -= _waiting.size();
  _waiting.clear();
}

void ConnectionGate::TakeAdmitted() {
  std::vector<std::unique_ptr<Connection>> admitted;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    admitted.swap(_admitted);
  }
  std::size_t left = 0;
  for (auto& connection : admitted) {
    // A connection back from a request may have the next one whole already.
    if (!connection->bytes.empty()) connection->started = true;
    if (!connection->bytes.empty() && !Look(*connection)) {
      ++left;
      continue;
    }
    _waiting.push_back(std::move(connection));
  }
  // The oldest make room: a flood of connections that send nothing cannot lock out the page.
  std::size_t evicted = 0;
  if (_waiting.size() > _limits.maxWaiting) {
    evicted = _waiting.size() - _limits.maxWaiting;
    _waiting.erase(_waiting.begin(), _waiting.begin() + static_cast<std::ptrdiff_t>(evicted));
  }
  std::lock_guard<std::mutex> lock(_mutex);
  _count -= left + evicted;
}

bool ConnectionGate::Read(Connection& connection) {
  char buffer[16 * 1024];
  for (int drained = 0;;) {
    const ssize_t n = recv(connection.fd, buffer, sizeof buffer, 0);
    // A client that goes on sending to a refusal gets a share of the thread, not all of it.
    if (n > 0 && connection.closing && ++drained < 4) continue;
    if (n > 0 && connection.closing) break;
    if (n > 0) {
      if (!connection.started) {
        connection.started = true;
        connection.since = Clock::now();
      }
      connection.bytes.append(buffer, static_cast<std::size_t>(n));
      if (static_cast<std::size_t>(n) < sizeof buffer) break;
      // A head past its cap is refused without reading on.
      if (connection.bytes.size() > _limits.caps.maxHeadBytes + _limits.caps.maxBody) break;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n < 0 && errno == EINTR) continue;
    return false;  // the client closed, or the connection broke
  }
  return Look(connection);
}

bool ConnectionGate::Look(Connection& connection) {
  const RequestHead::Kind kind = connection.head.Take(connection.bytes);
  if (kind == RequestHead::Incomplete) return true;
  if (kind != RequestHead::Whole) {
    Refuse(connection, kind, false);
    return true;
  }
  const int fd = connection.fd;
  connection.fd = -1;
  _dispatch(fd, std::move(connection.bytes), connection.served);
  return false;
}

void ConnectionGate::Refuse(Connection& connection, RequestHead::Kind kind, bool timedOut) {
  const std::string answer = connection.head.Refusal(kind, timedOut);
  // A short answer into an empty socket buffer; a client that reads nothing loses it.
  if (send(connection.fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT) >= 0)
    shutdown(connection.fd, SHUT_WR);
  // Closed at once with bytes unread, the connection would be reset and the answer lost: what
  // still comes is read for a moment and dropped.
  connection.closing = true;
  connection.since = Clock::now();
  connection.bytes.clear();
  connection.bytes.shrink_to_fit();
}
