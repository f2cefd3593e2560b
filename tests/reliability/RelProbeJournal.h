#ifndef RelProbeJournal_h
#define RelProbeJournal_h

#include <string>
#include <vector>

#include "VORTypes.h"

class VORBaseUnknown;
class VORCommand;
class VORFrmEditor;

namespace reliability {

// What the probe commands saw, in the order it happened: one journal for the whole test binary,
// emptied by the tests.
class RelProbeJournal {
 public:
  enum Kind {
    Built,          // a probe's constructor finished (the base's work is done)
    PanelCreated,   // CreatePanel was called
    ObjectsHanded,  // RunCommand of the selection base, or of the simple command
    PathsHanded,    // RunCommandWithPaths
    Cancelled,      // Cancel is about to run the base's
    Destroyed,      // the probe's destructor runs; the base's runs right after
    LateCall,       // a hook reached a probe that was already destroyed (never expected)
  };
  struct Record {
    Kind kind;
    const void* probe;
    long commandId;
    VORFrmEditor* currentEditor;         // the host's current editor at that moment, borrowed
    bool listGiven;                      // the hook received a list (not null)
    std::vector<VORBaseUnknown*> items;  // the list's entries, not referenced
    std::vector<unsigned long> refs;     // their reference counts during the call
  };

  // Called with every record as it is added (null: none); for tests that follow a model live.
  typedef void (*Observer)(const Record& record, void* context);
  static void SetObserver(Observer observer, void* context);

  // A record of what the probe sees now (its id, the current editor), with no list yet.
  static Record NewRecord(Kind kind, const VORCommand* probe);
  static void Add(const Record& record);
  static std::vector<Record>& Records();
  static void Clear();
  static int Count(Kind kind, const void* probe = nullptr);
  static const char* KindName(Kind kind);
};

}  // namespace reliability

#endif
