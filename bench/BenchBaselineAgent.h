#ifndef BenchBaselineAgent_h
#define BenchBaselineAgent_h

#include "VORListValVORString.h"
#include "VORPathElementAgent.h"

// The acquisition agent's job with no library in between: a plain path agent of the host whose
// CheckPath makes the same decision (tree-node leaf, the path's descriptor, its identifier's core
// type against the lists) straight on the host's objects, then runs the host's own check.
class BenchBaselineAgent : public VORPathElementAgent {
 public:
  // The lists are borrowed and must outlive the agent; null for none.
  BenchBaselineAgent(VORDialogBehavior behavior, const VORListValVORString* nonSupported,
                     const VORListValVORString* supported);

  VORPathElement* CheckPath(VORPathElement* path, int flag) override;

  // The non-supported list of the simple command: "Action" alone.
  static const VORListValVORString& ActionOnly();

 private:
  const VORListValVORString* _nonSupported;
  const VORListValVORString* _supported;
};

#endif
