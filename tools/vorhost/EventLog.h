#ifndef EventLog_h
#define EventLog_h

#include <cstddef>
#include <deque>
#include <string>

#include "VOREventStream.h"

// Keeps the host's events since the last mark, so that expect lines can ask whether the
// transcript holds an event or a report. A session that never marks would keep every event it
// ever made: the log keeps the newest of them, up to a number of bytes, and counts the ones it
// let go so that an expectation can say so.
class EventLog : public VORHostEventListener {
 public:
  explicit EventLog(std::size_t maxBytes = 32u << 20) : _maxBytes(maxBytes) {}

  struct Entry {
    VORHostEventKind kind;
    long commandId;
    std::string subject;
    std::string detail;
  };

  void OnHostEvent(const VORHostEvent& event) override;
  void Clear();
  // Non-zero when an event of kind is kept whose "subject: detail" contains text ("" matches
  // any event of that kind).
  int Contains(VORHostEventKind kind, const std::string& text) const;
  int Size() const;
  // The texts of the newest events of kind kept (at most most of them, oldest first), and in
  // *count how many there are: what an expectation that found none of its own says it found.
  std::deque<std::string> Newest(VORHostEventKind kind, std::size_t most, long* count) const;
  // Events since the last mark that were let go to keep the log within its bytes.
  long Dropped() const { return _dropped; }

  // The text that Contains looks in.
  static std::string TextOf(const Entry& entry);

 private:
  static std::size_t BytesOf(const Entry& entry);

  std::deque<Entry> _entries;
  std::size_t _maxBytes;
  std::size_t _bytes = 0;
  long _dropped = 0;
};

#endif
