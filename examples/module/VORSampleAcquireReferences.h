#ifndef VORSampleAcquireReferences_h
#define VORSampleAcquireReferences_h

#include "VORImmSimpleCommand.h"

// A sample of the first road: a simple immersive command whose agent takes only references
// ("PLMCoreReference") and immersive tree nodes, and that reports what it acquired.
//
// Registered as "VORSampleAcquireReferences". The command engine owns it. Started with a text
// argument ('start VORSampleAcquireReferences PLMCoreInstance'), its agent takes that type
// instead.
class VORSampleAcquireReferences : public VORImmSimpleCommand {
 public:
  explicit VORSampleAcquireReferences(void* argument);
  ~VORSampleAcquireReferences() override;

  // Reports "RunCommand received N objects: label, label...".
  HRESULT RunCommand() override;

 protected:
  // The library's graph, then the type filter on its agent.
  void BuildGraph() override;

 private:
  VORString _supportedType;
};

#endif
