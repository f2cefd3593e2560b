// The interface names the host knows from the start, so that element types can be given by name.
#include "VORBaseUnknown.h"
#include "VORHostInternal.h"
#include "VORIImmUITreeNode.h"
#include "VORIZEPNavObjDesc.h"

namespace vor_internal {

void RestoreHostInterfaces(CoreState& core) {
  core.interfaces.clear();
  core.interfaces[VORBaseUnknown::ClassName()] = IID_VORBaseUnknown;
  core.interfaces[VORIZEPNavObjDesc::ClassName()] = IID_VORIZEPNavObjDesc;
  core.interfaces[VORIImmUITreeNode::ClassName()] = IID_VORIImmUITreeNode;
}

}  // namespace vor_internal
