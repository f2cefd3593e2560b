#ifndef VORTestNavObjDescFacet_h
#define VORTestNavObjDescFacet_h

#include "VORIZEPNavObjDesc.h"

class VORTestNavObject;

// The descriptor interface of a VORTestNavObject, a member of it. Everything but GetNavObjectID
// is its owner's: reference counting, interfaces and the implementation object.
class VORTestNavObjDescFacet : public VORIZEPNavObjDesc {
 public:
  explicit VORTestNavObjDescFacet(VORTestNavObject* owner) : _owner(owner) {}

  HRESULT QueryInterface(const IID& iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;
  VORBaseUnknown* GetImpl(int reserved = 0) override;
  HRESULT GetNavObjectID(VORPLMID& id) override;

 private:
  VORTestNavObject* _owner;  // borrowed: the facet lives inside it
};

#endif
