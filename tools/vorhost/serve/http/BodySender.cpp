/*
 * Send parks a connection in _queued under the mutex and wakes the thread; Run moves the batch
 * into _sending and drives each one with Push until its bytes are gone, its socket fails or it
 * stalls. Each of these ends goes through Connection::End, which hands fd to the callback and is
 * called with the mutex free. Start has to come before Send, since Send refuses while the wake
 * pipe is closed. Stop joins the thread first and then ends what is still queued.
 */
#include "BodySender.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

struct BodySender::Connection {
  int fd = -1;
  std::string unsent;
  std::size_t unsentAt = 0;
  std::unique_ptr<Source> source;
  Then then;
  const char* data = nullptr;  // the source's piece being sent
  std::size_t left = 0;
  Clock::time_point progress;  // when it last took a byte, or came
  // Done with: then is called once, whole or not.
  void End(bool whole) {
    // Emptying then before the call makes a second End do nothing, so fd is handed over once.
    if (!then) return;
    Then call;
    call.swap(then);
    call(fd, whole);
  }
};

namespace {

// A connection gets at most this much of the thread in one turn: a fast reader of a large
// body does not keep the others waiting.
const std::size_t kTurnBytes = 4u << 20;

}  // namespace

BodySender::BodySender(const Limits& limits) : _limits(limits) {}

BodySender::~BodySender() {
  Stop();
}

bool BodySender::Start(std::string* error) {
  if (!_wake.Open("the body sender", error)) return false;
  _thread = std::thread([this] { Run(); });
  return true;
}

void BodySender::Send(int fd, std::string unsent, std::unique_ptr<Source> source, Then then) {
  std::unique_ptr<Connection> connection(new Connection);
  connection->fd = fd;
  connection->unsent = std::move(unsent);
  connection->source = std::move(source);
  connection->then = std::move(then);
  connection->progress = Clock::now();
  {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_stopped && _wake.IsOpen()) {
      _queued.push_back(std::move(connection));
      ++_count;
    }
  }
  // Still set only when it was not queued, as the move leaves it null. The callback runs after the
  // lock is released, so it may call Sending without a deadlock.
  if (connection) {
    connection->End(false);
    return;
  }
  Wake();
}

void BodySender::Stop() {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    if (_stopped) return;
    _stopped = true;
  }
  Wake();
  if (_thread.joinable()) _thread.join();
  std::vector<std::unique_ptr<Connection>> left;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    left.swap(_queued);
    _count = 0;
    // Closed under the mutex because Wake and Send use the pipe under it too.
    _wake.Close();
  }
  for (auto& connection : left) connection->End(false);
}

std::size_t BodySender::Sending() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _count;
}

void BodySender::Wake() {
  std::lock_guard<std::mutex> lock(_mutex);
  _wake.Wake();
}

// Bytes go in a fixed order: unsent, then the piece in hand, then the next piece of the source.
// True means the connection stays to be polled; false means End has been called.
bool BodySender::Push(Connection& connection) {
  for (std::size_t turn = 0; turn < kTurnBytes;) {
    const char* data = nullptr;
    std::size_t size = 0;
    if (connection.unsentAt < connection.unsent.size()) {
      data = connection.unsent.data() + connection.unsentAt;
      size = connection.unsent.size() - connection.unsentAt;
    } else if (connection.left) {
      data = connection.data;
      size = connection.left;
    } else {
      bool broken = false;
      if (!connection.source ||
          !connection.source->Next(&connection.data, &connection.left, &broken)) {
        // A null source ends here as whole once unsent is gone.
        connection.End(!broken);
        return false;
      }
      // Back to the top to pick up the new piece; an empty one just leads to another Next.
      continue;
    }
    const ssize_t n = send(connection.fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) {
      connection.End(false);
      return false;
    }
    const std::size_t sent = static_cast<std::size_t>(n);
    turn += sent;
    connection.progress = Clock::now();
    if (connection.unsentAt < connection.unsent.size()) {
      connection.unsentAt += sent;
      if (connection.unsentAt == connection.unsent.size()) {
        // A fresh string gives the memory back, where clear() could keep it for the rest of a long
        // body.
        connection.unsent = std::string();
        connection.unsentAt = 0;
      }
    } else {
      connection.data += sent;
      connection.left -= sent;
    }
  }
  // The turn is used up, not the socket: poll will most likely report it writable at once, after
  // the others had theirs.
  return true;
}

void BodySender::Run() {
  std::vector<pollfd> polled;
  for (;;) {
    std::vector<std::unique_ptr<Connection>> queued;
    {
      std::lock_guard<std::mutex> lock(_mutex);
      if (_stopped) break;
      queued.swap(_queued);
    }
    std::size_t ended = 0;
    for (auto& connection : queued) {
      // Most bodies go at once, into the socket's buffer.
      if (Push(*connection))
        _sending.push_back(std::move(connection));
      else
        ++ended;
    }
    // The one stalled longest makes room.
    while (_sending.size() > _limits.maxSending) {
      auto oldest = std::min_element(
          _sending.begin(), _sending.end(),
          [](const std::unique_ptr<Connection>& a, const std::unique_ptr<Connection>& b) {
            return a->progress < b->progress;
          });
      (*oldest)->End(false);
      _sending.erase(oldest);
      ++ended;
    }
    const Clock::time_point now = Clock::now();
    auto wait = std::chrono::milliseconds(1000);
    for (const auto& connection : _sending) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          connection->progress + std::chrono::milliseconds(_limits.stallMs) - now);
      // With stallMs 30000 and the last byte 29600 ms ago, left is 400 and so is wait. The extra
      // millisecond given to poll makes up for the cast rounding down, which would otherwise wake
      // it just before the deadline.
      wait = std::max(std::chrono::milliseconds(0), std::min(wait, left));
    }
    // Slot 0 is the wake pipe, so _sending[i] answers to polled[i + 1]; _sending must keep its
    // order until the loop below has read them.
    polled.assign(1, pollfd{_wake.ReadEnd(), POLLIN, 0});
    for (const auto& connection : _sending) polled.push_back(pollfd{connection->fd, POLLOUT, 0});
    if (poll(polled.data(), polled.size(), static_cast<int>(wait.count()) + 1) < 0 &&
        errno != EINTR)
      break;
    if (polled[0].revents) _wake.Drain();
    const Clock::time_point later = Clock::now();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < _sending.size(); ++i) {
      Connection& connection = *_sending[i];
      bool keep = true;
      if (polled[i + 1].revents & (POLLERR | POLLHUP | POLLNVAL)) {
        connection.End(false);
        keep = false;
      } else if (polled[i + 1].revents & POLLOUT) {
        keep = Push(connection);
      }
      // later was taken before Push, so a connection that has just sent something has a newer
      // progress and a negative gap, and stays.
      if (keep && later - connection.progress >= std::chrono::milliseconds(_limits.stallMs)) {
        connection.End(false);
        keep = false;
      }
      if (keep)
        _sending[kept++] = std::move(_sending[i]);
      else
        ++ended;
    }
    _sending.resize(kept);
    std::lock_guard<std::mutex> lock(_mutex);
    // Taken off once a turn, so Sending may for a moment still count connections whose callback
    // has already run.
    _count -= ended;
  }
  for (auto& connection : _sending) connection->End(false);
  std::lock_guard<std::mutex> lock(_mutex);
  _count -= std::min(_count, _sending.size());
  _sending.clear();
}
