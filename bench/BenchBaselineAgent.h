#ifndef BenchBaselineAgent_h
#define BenchBaselineAgent_h

#include "VORListValVORString.h"
#include "VORPathElementAgent.h"

// The acquisition agent's decision with the least work the host's interfaces allow: a plain path
// agent of the host whose CheckPath asks the leaf for the tree node, the path for its descriptor,
// reads the identifier's core type as an integer through the host's type handle, and tests it against masks
// made once from the lists; no string is compared or copied by the agent itself, and nothing is
// allocated. Then the host's own check, as the library's agent runs it.
class BenchBaselineAgent : public VORPathElementAgent {
 public:
  // The lists are only read here; null or empty for none.
  BenchBaselineAgent(VORDialogBehavior behavior, const VORListValVORString* nonSupported,
                     const VORListValVORString* supported);

  VORPathElement* CheckPath(VORPathElement* path, int flag) override;

  // The non-supported list of the simple command: "Action" alone.
  static const VORListValVORString& ActionOnly();

 private:
  // Bit v for core-type value v (0..5) when the list names it.
  static unsigned MaskOf(const VORListValVORString* names);

  bool _hasSupported;
  bool _hasNonSupported;
  unsigned _supportedMask;
  unsigned _nonSupportedMask;
};

#endif
