#ifndef VORSampleAcquireGeometry_h
#define VORSampleAcquireGeometry_h

#include "VORImmSimpleCommand.h"

// A sample of the first road for 3D picks: a simple immersive command whose agent takes only
// geometry seen through an occurrence ("PLMCoreRepInstance", what a pick on a part's face gives)
// and immersive tree nodes, and that reports what it acquired. Rows of the product tree (products
// and occurrences) are refused.
//
// Registered as "VORSampleAcquireGeometry". The command engine owns it.
class VORSampleAcquireGeometry : public VORImmSimpleCommand {
 public:
  explicit VORSampleAcquireGeometry(void* argument);
  ~VORSampleAcquireGeometry() override;

  // Reports "RunCommand received N objects: label, label...".
  HRESULT RunCommand() override;

 protected:
  // The library's graph, then the type filter on its agent.
  void BuildGraph() override;
};

#endif
