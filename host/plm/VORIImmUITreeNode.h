#ifndef VORIImmUITreeNode_h
#define VORIImmUITreeNode_h

#include "VORBaseUnknown.h"
#include "VORHostExport.h"
#include "VORInterface_var.h"

extern VORHOST_API const IID IID_VORIImmUITreeNode;

// A node of the immersive user-interface tree. Implementations forward reference counting to the
// object that carries them.
class VORHOST_API VORIImmUITreeNode : public VORBaseUnknown {
 public:
  // "VORIImmUITreeNode".
  static const char* ClassName();
  // The class id of tree nodes (IID_VORIImmUITreeNode), usable as an acquisition element type.
  static const IID& ClassId();
};

typedef VORInterface_var<VORIImmUITreeNode> VORIImmUITreeNode_var;

#endif
