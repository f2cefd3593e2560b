#ifndef BenchNavObject_h
#define BenchNavObject_h

#include "VORBaseUnknown.h"
#include "VORIImmUITreeNode.h"
#include "VORIZEPNavObjDesc.h"
#include "VORPLMID.h"

// An immersive navigation object for the benchmarks: a component that can carry a descriptor
// facet (with a stored object's identifier), a tree-node facet and an implementation object.
// The facets live inside the object and forward reference counting to it, so that asking for an
// interface costs what a real host object costs: one virtual call and one reference.
class BenchNavObject : public VORBaseUnknown {
 public:
  // typeName: the identifier's type when the object carries a descriptor, null otherwise.
  // withImpl: the object has an implementation object behind it (made here, owned by it; an
  // object of this class too, without facets).
  BenchNavObject(const char* typeName, bool treeNode, bool withImpl);
  ~BenchNavObject() override;

  HRESULT QueryInterface(const IID& iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;
  // Borrowed; null when the object was made without one.
  VORBaseUnknown* GetImpl(int reserved = 0) override;

  // Calls of QueryInterface, AddRef, Release, GetImpl and GetNavObjectID on every object of this
  // class and on its facets so far: the work a road asks of the objects, which unlike its time
  // does not depend on what the caches hold.
  static long Calls() { return calls; }

 private:
  class DescriptorFacet : public VORIZEPNavObjDesc {
   public:
    explicit DescriptorFacet(BenchNavObject* owner) : _owner(owner) {}
    HRESULT QueryInterface(const IID& iid, void** out) override {
      return _owner->QueryInterface(iid, out);
    }
    ULONG AddRef() override { return _owner->AddRef(); }
    ULONG Release() override { return _owner->Release(); }
    HRESULT GetNavObjectID(VORPLMID& id) override;

   private:
    BenchNavObject* _owner;
  };

  class TreeNodeFacet : public VORIImmUITreeNode {
   public:
    explicit TreeNodeFacet(BenchNavObject* owner) : _owner(owner) {}
    HRESULT QueryInterface(const IID& iid, void** out) override {
      return _owner->QueryInterface(iid, out);
    }
    ULONG AddRef() override { return _owner->AddRef(); }
    ULONG Release() override { return _owner->Release(); }

   private:
    BenchNavObject* _owner;
  };

  static long calls;

  DescriptorFacet _descriptor;
  TreeNodeFacet _treeNode;
  VORPLMID _id;
  bool _hasDescriptor;
  bool _isTreeNode;
  VORBaseUnknown* _impl;  // one reference, ours
};

#endif
