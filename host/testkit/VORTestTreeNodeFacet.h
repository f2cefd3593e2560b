#ifndef VORTestTreeNodeFacet_h
#define VORTestTreeNodeFacet_h

#include "VORIImmUITreeNode.h"

class VORTestNavObject;

// The tree-node interface of a VORTestNavObject, a member of it that forwards everything to its
// owner.
class VORTestTreeNodeFacet : public VORIImmUITreeNode {
 public:
  explicit VORTestTreeNodeFacet(VORTestNavObject* owner) : _owner(owner) {}

  HRESULT QueryInterface(const IID& iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;
  VORBaseUnknown* GetImpl(int reserved = 0) override;

 private:
  VORTestNavObject* _owner;  // borrowed: the facet lives inside it
};

#endif
