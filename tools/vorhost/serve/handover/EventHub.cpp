/*
 * Records sit in one deque under one mutex, and a record's number is _first plus its index, so
 * dropping from the front moves _first and leaves the later numbers valid. Append wakes the
 * readers blocked in Next, each of which brings its own position and gets copies. Close is final:
 * nothing here clears it, and it also refuses new stream slots.
 */
#include "EventHub.h"

EventHub::EventHub(std::size_t keep, int maxStreams, std::size_t keepBytes)
    : _keep(keep ? keep : 1), _keepBytes(keepBytes), _maxStreams(maxStreams) {}

long EventHub::Append(std::string json) {
  long number;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _bytes += json.size();
    _records.push_back(std::move(json));
    // The newest record is always kept, however large.
    while (_records.size() > 1 && (_records.size() > _keep || _bytes > _keepBytes)) {
      _bytes -= _records.front().size();
      _records.pop_front();
      ++_first;
    }
    // Trimming leaves this sum alone: with keep 2, a third record drops number 1, _first becomes
    // 2, and 2 + 2 - 1 is still 3.
    number = _first + static_cast<long>(_records.size()) - 1;
  }
  _changed.notify_all();
  return number;
}

long EventHub::Last() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _first + static_cast<long>(_records.size()) - 1;
}

EventHub::WaitResult EventHub::Next(long after, std::chrono::milliseconds timeout, std::size_t max,
                                    Batch* out) {
  out->clear();
  std::unique_lock<std::mutex> lock(_mutex);
  auto last = [&] { return _first + static_cast<long>(_records.size()) - 1; };
  if (!_changed.wait_for(lock, timeout, [&] { return _closed || last() > after; })) return Timeout;
  if (_closed) return Closed;
  // Record after + 1 must still be held: with _first 5, after 4 reads on from 5, while after 3
  // gives Lost.
  if (after + 1 < _first) return Lost;
  for (long n = after + 1; n <= last() && out->size() < max; ++n)
    out->emplace_back(n, _records[static_cast<std::size_t>(n - _first)]);
  return Records;
}

void EventHub::Close() {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _closed = true;
  }
  _changed.notify_all();
}

bool EventHub::OpenStream() {
  std::lock_guard<std::mutex> lock(_mutex);
  if (_closed || _streams >= _maxStreams) return false;
  ++_streams;
  return true;
}

void EventHub::CloseStream() {
  std::lock_guard<std::mutex> lock(_mutex);
  if (_streams > 0) --_streams;
}

std::size_t EventHub::KeptBytes() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _bytes;
}

int EventHub::OpenStreams() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _streams;
}
