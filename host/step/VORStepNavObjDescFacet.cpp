/*
 * Passes reference counting, interface lookup and the ID request on to _owner, so the facet keeps
 * no count of its own and shares the owner's lifetime.
 */
#include "VORStepNavObjDescFacet.h"

#include "VORStepNavObject.h"

HRESULT VORStepNavObjDescFacet::QueryInterface(const IID& iid, void** out) {
  return _owner->QueryInterface(iid, out);
}

ULONG VORStepNavObjDescFacet::AddRef() {
  return _owner->AddRef();
}

ULONG VORStepNavObjDescFacet::Release() {
  return _owner->Release();
}

VORBaseUnknown* VORStepNavObjDescFacet::GetImpl(int reserved) {
  return _owner->GetImpl(reserved);
}

HRESULT VORStepNavObjDescFacet::GetNavObjectID(VORPLMID& id) {
  return _owner->FillNavObjectID(id);
}
