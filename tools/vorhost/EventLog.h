#ifndef EventLog_h
#define EventLog_h

#include <string>
#include <vector>

#include "VOREventStream.h"

// Keeps the host's events since the last mark, so that expect lines can ask whether the
// transcript holds an event or a report.
class EventLog : public VORHostEventListener {
 public:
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

  // The text that Contains looks in.
  static std::string TextOf(const Entry& entry);

 private:
  std::vector<Entry> _entries;
};

#endif
