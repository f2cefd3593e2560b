#ifndef VORSampleAcquireGeometry_h
#define VORSampleAcquireGeometry_h

#include "VORImmSimpleCommand.h"

// The first road's sample beside VORSampleAcquireReferences: a simple immersive command whose
// agent takes only geometry seen through an occurrence ("PLMCoreRepInstance", what a pick in a 3D
// view hits) and immersive tree nodes, and that reports what it acquired. On an imported product
// it takes 3D picks and refuses tree rows; VORSampleAcquireReferences takes root rows and
// refuses the rest.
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
