#ifndef VORCSO_h
#define VORCSO_h

#include "VORHostExport.h"
#include "VORPublisher.h"

class VORPathElement;

// An editor's current selection: an ordered set of paths (no path twice, no null entry), each
// holding a reference. Every operation that changes the content publishes one
// VORCSOChangeNotification under the event VORCSOChangeNotification::ClassName(), once, after the
// change; an operation that changes nothing publishes nothing. Each event carries a fresh
// notification, or a null one when the host allocator cannot give one (the change is announced
// all the same).
class VORHOST_API VORCSO : public VORPublisher {
 public:
  VORCSO();
  ~VORCSO() override;

  int GetSize() const;
  // Position 1..GetSize(), borrowed (no reference passed); null out of range.
  VORPathElement* GetElement(int position) const;
  // Position of path (1..n), or 0.
  int Locate(const VORPathElement* path) const;

  // Replaces the content with the n paths (nulls and repeats skipped). One event.
  void SetElements(VORPathElement* const* paths, int n);
  // Adds path at the end unless present or null.
  void AddElement(VORPathElement* path);
  void RemoveElement(VORPathElement* path);
  void Empty();

  // Number of change events published so far.
  long ChangeCount() const;

 private:
  // Counts the change and dispatches it to the subscribers.
  void Changed();

  struct Data;
  Data* _d;
};

#endif
