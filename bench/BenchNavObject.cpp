/*
 * Implements a reference-counted object whose two facets are members that forward back to it, so
 * they share its one count. The static tally is raised on entry to each counted call, before the
 * arguments are looked at, so a failed query counts too.
 */
#include "BenchNavObject.h"

#include "VORPLMTypeId.h"
#include "VORString.h"

BenchNavObject::BenchNavObject(const char* typeName, bool treeNode, bool withImpl)
    : _descriptor(this),
      _treeNode(this),
      _id(typeName ? VORPLMID("bench-object", VORPLMTypeId(VORString(typeName))) : VORPLMID()),
      _hasDescriptor(typeName != nullptr),
      _isTreeNode(treeNode),
      _impl(withImpl ? new BenchNavObject(nullptr, false, false) : nullptr) {}

BenchNavObject::~BenchNavObject() {
  if (_impl) _impl->Release();
}

long BenchNavObject::calls = 0;

HRESULT BenchNavObject::QueryInterface(const IID& iid, void** out) {
  ++calls;
  if (!out) return E_FAIL;
  // A query answered here adds two to the tally: itself and its AddRef.
  if (_hasDescriptor && iid == IID_VORIZEPNavObjDesc) {
    AddRef();
    *out = static_cast<VORIZEPNavObjDesc*>(&_descriptor);
    return S_OK;
  }
  if (_isTreeNode && iid == IID_VORIImmUITreeNode) {
    AddRef();
    *out = static_cast<VORIImmUITreeNode*>(&_treeNode);
    return S_OK;
  }
  return VORBaseUnknown::QueryInterface(iid, out);
}

ULONG BenchNavObject::AddRef() {
  ++calls;
  return VORBaseUnknown::AddRef();
}

ULONG BenchNavObject::Release() {
  ++calls;
  return VORBaseUnknown::Release();
}

VORBaseUnknown* BenchNavObject::GetImpl(int /*reserved*/) {
  ++calls;
  return _impl;
}

HRESULT BenchNavObject::DescriptorFacet::GetNavObjectID(VORPLMID& id) {
  ++calls;
  id = _owner->_id;
  return S_OK;
}
