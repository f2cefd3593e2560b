#ifndef RelNavObject_h
#define RelNavObject_h

#include "VORBaseUnknown.h"
#include "VORIImmUITreeNode.h"
#include "VORIZEPNavObjDesc.h"
#include "VORPLMID.h"
#include "VORString.h"

namespace reliability {

// What a test object is: which interfaces it carries and how well its descriptor can be read.
struct RelNavObjectTraits {
  bool descriptor = false;    // implements VORIZEPNavObjDesc
  const char* typeName = "";  // the PLM type of the descriptor's identifier
  bool idReadable = true;     // GetNavObjectID succeeds
  bool typeReadable = true;   // the identifier's GetType succeeds
  bool treeNode = false;      // implements VORIImmUITreeNode
  bool hasImpl = true;        // GetImpl gives an implementation object
};

// An immersive navigation object built from traits, for the reliability tests and the fuzzers.
// Its interfaces forward reference counting to it, as the host's interfaces do. Allocated with the
// host allocator (new gives null when that fails); the creator holds the first reference.
class RelNavObject : public VORBaseUnknown {
 public:
  explicit RelNavObject(const RelNavObjectTraits& traits);
  ~RelNavObject() override;

  HRESULT QueryInterface(const IID& iid, void** out) override;
  // Borrowed; null when the traits say there is none or it could not be allocated.
  VORBaseUnknown* GetImpl(int reserved = 0) override;

  const RelNavObjectTraits& Traits() const { return _traits; }

 private:
  class Descriptor : public VORIZEPNavObjDesc {
   public:
    explicit Descriptor(RelNavObject* owner) : _owner(owner) {}
    HRESULT QueryInterface(const IID& iid, void** out) override;
    ULONG AddRef() override { return _owner->AddRef(); }
    ULONG Release() override { return _owner->Release(); }
    HRESULT GetNavObjectID(VORPLMID& id) override;

   private:
    RelNavObject* _owner;
  };
  class TreeNode : public VORIImmUITreeNode {
   public:
    explicit TreeNode(RelNavObject* owner) : _owner(owner) {}
    HRESULT QueryInterface(const IID& iid, void** out) override;
    ULONG AddRef() override { return _owner->AddRef(); }
    ULONG Release() override { return _owner->Release(); }

   private:
    RelNavObject* _owner;
  };

  RelNavObjectTraits _traits;
  VORString _typeName;  // copy: the traits' text may be temporary
  Descriptor _descriptor;
  TreeNode _treeNode;
  VORBaseUnknown* _impl;  // one reference held; null when none
};

}  // namespace reliability

#endif
