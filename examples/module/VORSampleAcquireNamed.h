#ifndef VORSampleAcquireNamed_h
#define VORSampleAcquireNamed_h

#include <string>
#include <vector>

#include "VORImmSimpleCommand.h"

// A sample of a filter of one's own: a simple immersive command whose agent takes 3D picks
// ("PLMCoreRepInstance") only where the file names them so. Started with words
// ('start VORSampleAcquireNamed Foot Clamp'), it takes a pick when the name of one of its
// path's elements, the part's or an assembly's above it, begins with one of the words: on the
// sample bracket the four feet and both clamps' jaws and screws, every other part refused.
// Without words it takes every 3D pick, as VORSampleAcquireGeometry does. It reports what it
// acquired.
//
// Registered as "VORSampleAcquireNamed". The command engine owns it.
class VORSampleAcquireNamed : public VORImmSimpleCommand {
 public:
  explicit VORSampleAcquireNamed(void* argument);
  ~VORSampleAcquireNamed() override;

  // Reports "RunCommand received N objects: label, label...".
  HRESULT RunCommand() override;

 protected:
  // The library's one-state graph, with the agent that reads names.
  void BuildGraph() override;

 private:
  std::vector<std::string> _prefixes;
};

#endif
