/*
 * Carries one request in and its answer out over a socket that the stream borrows and does not
 * close. Reads use up the gathered bytes before they touch the socket; writes send what the socket
 * takes now and append the rest to _unsent, which the next write tries first so that bytes keep
 * their order. The server's worker makes one stream per request, lets httplib run on it, then
 * collects what is left with TakeUnsent and Unread.
 */
#include "GatheredStream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

bool Ready(int fd, short events, int ms) {
  pollfd polled{fd, events, 0};
  int n;
  // A deadline already past gives a negative ms, which poll would take as no time limit; clamped
  // to 0, it looks once and returns.
  do n = poll(&polled, 1, std::max(0, ms));
  while (n < 0 && errno == EINTR);
  // A hangup or error counts as ready, so that the recv or send that follows reports it.
  return n > 0 && (polled.revents & (events | POLLHUP | POLLERR));
}

void Address(const sockaddr_storage& address, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = "";
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  ip = text;
}

}  // namespace

GatheredStream::GatheredStream(int fd, std::string gathered, int readMs, int writeMs)
    : _fd(fd),
      _gathered(std::move(gathered)),
      _readDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(readMs)),
      _writeMs(writeMs) {}

bool GatheredStream::is_readable() const {
  if (_at < _gathered.size()) return true;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      _readDeadline - std::chrono::steady_clock::now());
  return Ready(_fd, POLLIN, static_cast<int>(left.count()));
}

bool GatheredStream::is_writable() const {
  return _unsent.size() < kUnsentCap || Ready(_fd, POLLOUT, _writeMs);
}

ssize_t GatheredStream::read(char* ptr, size_t size) {
  if (_at < _gathered.size()) {
    const std::size_t n = std::min(size, _gathered.size() - _at);
    std::memcpy(ptr, _gathered.data() + _at, n);
    _at += n;
    return static_cast<ssize_t>(n);
  }
  for (;;) {
    if (!is_readable()) return -1;
    const ssize_t n = recv(_fd, ptr, size, 0);
    // 0 (the peer closed) goes back as it is; a wakeup with nothing to read waits again, for the
    // time left only.
    if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return n;
  }
}

ssize_t GatheredStream::write(const char* ptr, size_t size) {
  if (!Flush()) return -1;
  std::size_t sent = 0;
  // Skipped while older bytes are kept: new ones sent now would overtake them.
  while (_unsent.empty() && sent < size) {
    const ssize_t n = send(_fd, ptr + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) return -1;
    sent += static_cast<std::size_t>(n);
  }
  // What is kept stays within the cap but for one write, which is taken whole.
  while (_unsent.size() >= kUnsentCap) {
    if (!Ready(_fd, POLLOUT, _writeMs) || !Flush()) return -1;
  }
  _unsent.append(ptr + sent, size - sent);
  // Kept bytes count as written, or the caller would offer them again: of 1000 with 600 sent, 400
  // are kept and 1000 is returned.
  return static_cast<ssize_t>(size);
}

bool GatheredStream::Flush() {
  std::size_t sent = 0;
  while (sent < _unsent.size()) {
    const ssize_t n =
        send(_fd, _unsent.data() + sent, _unsent.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    // A full socket is no failure: the result is true with bytes still kept, so callers look at
    // _unsent.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  _unsent.erase(0, sent);
  return true;
}

bool GatheredStream::Drain() {
  while (!_unsent.empty())
    if (!Ready(_fd, POLLOUT, _writeMs) || !Flush()) return false;
  return true;
}

std::string GatheredStream::TakeUnsent() {
  std::string unsent;
  unsent.swap(_unsent);
  return unsent;
}

// When the lookup fails, ip and port stay as the caller set them.
void GatheredStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getpeername(_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    Address(address, ip, port);
}

void GatheredStream::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    Address(address, ip, port);
}
