#ifndef VORSampleNamedAgent_h
#define VORSampleNamedAgent_h

#include <string>
#include <vector>

#include "VORImmObjectDescAgent.h"

// The library's agent for immersive objects, with one more condition: a path it takes must hold
// an element whose name (VORPartInfo::NameOf: an imported product's or occurrence's name from
// the file, "Bolt-1.shape" for a 3D pick's geometry) begins with one of the prefixes; no
// prefixes, no condition. Asked in a hover as in a pick, it changes nothing of the path but its
// cursor, as the library's check leaves it.
class VORSampleNamedAgent : public VORImmObjectDescAgent {
 public:
  VORSampleNamedAgent(const VORString& identifier, VORDialogBehavior behavior,
                      const VORListValVORString* supportedTypes,
                      std::vector<std::string> prefixes);
  ~VORSampleNamedAgent() override;

  VORPathElement* CheckPath(VORPathElement* path, int flag) override;

 private:
  std::vector<std::string> _prefixes;
};

#endif
