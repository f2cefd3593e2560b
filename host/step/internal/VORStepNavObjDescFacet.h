#ifndef VORStepNavObjDescFacet_h
#define VORStepNavObjDescFacet_h

#include "VORIZEPNavObjDesc.h"

class VORStepNavObject;

// The descriptor interface of a VORStepNavObject, a member of it: everything but GetNavObjectID
// is its owner's.
class VORStepNavObjDescFacet : public VORIZEPNavObjDesc {
 public:
  explicit VORStepNavObjDescFacet(VORStepNavObject* owner) : _owner(owner) {}

  HRESULT QueryInterface(const IID& iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;
  VORBaseUnknown* GetImpl(int reserved = 0) override;
  HRESULT GetNavObjectID(VORPLMID& id) override;

 private:
  VORStepNavObject* _owner;  // borrowed: the facet lives inside it
};

#endif
