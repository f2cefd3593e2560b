#ifndef RelEventLog_h
#define RelEventLog_h

#include <string>
#include <vector>

#include "VOREventStream.h"

namespace reliability {

// Records the host's event stream while it lives (it adds itself as a listener and removes
// itself when destroyed).
class RelEventLog : public VORHostEventListener {
 public:
  struct Entry {
    VORHostEventKind kind;
    long commandId;
    std::string subject;
    std::string detail;
  };

  RelEventLog();
  ~RelEventLog() override;
  RelEventLog(const RelEventLog&) = delete;
  RelEventLog& operator=(const RelEventLog&) = delete;

  void OnHostEvent(const VORHostEvent& event) override;

  void Clear() { _entries.clear(); }
  const std::vector<Entry>& Entries() const { return _entries; }
  // Events of kind whose subject is subject.
  int Count(VORHostEventKind kind, const std::string& subject) const;
  // The whole log, one event a line, for failure messages.
  std::string Dump() const;

 private:
  std::vector<Entry> _entries;
};

}  // namespace reliability

#endif
