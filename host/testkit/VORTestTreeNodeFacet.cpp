/*
 * Every call goes to the owning object, so a reference taken through the facet counts on, and
 * keeps alive, that owner.
 */
#include "VORTestTreeNodeFacet.h"

#include "VORTestNavObject.h"

HRESULT VORTestTreeNodeFacet::QueryInterface(const IID& iid, void** out) {
  return _owner->QueryInterface(iid, out);
}

ULONG VORTestTreeNodeFacet::AddRef() {
  return _owner->AddRef();
}

ULONG VORTestTreeNodeFacet::Release() {
  return _owner->Release();
}

VORBaseUnknown* VORTestTreeNodeFacet::GetImpl(int reserved) {
  return _owner->GetImpl(reserved);
}
