/*
 * Supplies small components for host tests: one that reports its destruction, one that is itself a
 * tree node, and one that exposes a descriptor through an inner object. QueryInterface hands out
 * the added interface with a new reference and leaves other requests to the base class.
 */
#ifndef TestComponents_h
#define TestComponents_h

#include "VORBaseUnknown.h"
#include "VORIImmUITreeNode.h"
#include "VORIZEPNavObjDesc.h"
#include "VORPLMID.h"

// A plain component that counts its destructions.
class CountedComponent : public VORBaseUnknown {
 public:
  explicit CountedComponent(int* destroyed = nullptr) : _destroyed(destroyed) {}
  ~CountedComponent() override {
    if (_destroyed) ++*_destroyed;
  }

 private:
  int* _destroyed;
};

// A component that is a tree node itself.
class TreeNodeObject : public VORIImmUITreeNode {
 public:
  HRESULT QueryInterface(const IID& iid, void** out) override {
    // A null out pointer is not handled here but passed on to the base class with the request.
    if (out && iid == IID_VORIImmUITreeNode) {
      AddRef();
      *out = static_cast<VORIImmUITreeNode*>(this);
      return S_OK;
    }
    return VORIImmUITreeNode::QueryInterface(iid, out);
  }
};

// A component that carries a descriptor interface, which forwards reference counting to it, and
// has an implementation object behind it.
class DescribedObject : public VORBaseUnknown {
 public:
  explicit DescribedObject(VORBaseUnknown* impl = nullptr) : _descriptor(this), _impl(impl) {}

  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (out && iid == IID_VORIZEPNavObjDesc) {
      AddRef();
      *out = static_cast<VORIZEPNavObjDesc*>(&_descriptor);
      return S_OK;
    }
    return VORBaseUnknown::QueryInterface(iid, out);
  }
  // Gives the same borrowed pointer for every index and adds no reference, so the creator must
  // keep the implementation object alive.
  VORBaseUnknown* GetImpl(int) override { return _impl; }

 private:
  // Has no count of its own: a reference taken on the descriptor keeps the whole owner alive, and
  // a query through it gets the owner's answers.
  class Descriptor : public VORIZEPNavObjDesc {
   public:
    explicit Descriptor(DescribedObject* owner) : _owner(owner) {}
    HRESULT QueryInterface(const IID& iid, void** out) override {
      return _owner->QueryInterface(iid, out);
    }
    ULONG AddRef() override { return _owner->AddRef(); }
    ULONG Release() override { return _owner->Release(); }
    HRESULT GetNavObjectID(VORPLMID& id) override {
      id = VORPLMID("object-1", VORPLMTypeId("PartReference"));
      return S_OK;
    }

   private:
    DescribedObject* _owner;
  };

  Descriptor _descriptor;
  VORBaseUnknown* _impl;
};

typedef VORInterface_var<VORIZEPNavObjDesc> VORIZEPNavObjDesc_var;

#endif
