/*
 * Hands each call on the descriptor to the object that contains it, which keeps the reference
 * count and the data for the identifier.
 */
#include "VORTestNavObjDescFacet.h"

#include "VORTestNavObject.h"

HRESULT VORTestNavObjDescFacet::QueryInterface(const IID& iid, void** out) {
  return _owner->QueryInterface(iid, out);
}

ULONG VORTestNavObjDescFacet::AddRef() {
  return _owner->AddRef();
}

ULONG VORTestNavObjDescFacet::Release() {
  // The last release may destroy the owner and this facet with it, so no member may be touched
  // afterwards.
  return _owner->Release();
}

VORBaseUnknown* VORTestNavObjDescFacet::GetImpl(int reserved) {
  return _owner->GetImpl(reserved);
}

HRESULT VORTestNavObjDescFacet::GetNavObjectID(VORPLMID& id) {
  return _owner->FillNavObjectID(id);
}
