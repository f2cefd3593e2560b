#ifndef VOROwnedNavObjDesc_h
#define VOROwnedNavObjDesc_h

#include "VORIZEPNavObjDesc.h"

// The descriptor interface of a navigation object, as a member of it: one allocation, one count.
// Reference counting, the other interfaces and the implementation object are the owner's; the
// identifier is what the owner's FillNavObjectID gives. Owner: a VORBaseUnknown with a public
// HRESULT FillNavObjectID(VORPLMID&) const.
template <class Owner>
class VOROwnedNavObjDesc : public VORIZEPNavObjDesc {
 public:
  explicit VOROwnedNavObjDesc(Owner* owner) : _owner(owner) {}

  HRESULT QueryInterface(const IID& iid, void** out) override {
    return _owner->QueryInterface(iid, out);
  }
  ULONG AddRef() override { return _owner->AddRef(); }
  ULONG Release() override { return _owner->Release(); }
  VORBaseUnknown* GetImpl(int reserved = 0) override { return _owner->GetImpl(reserved); }
  HRESULT GetNavObjectID(VORPLMID& id) override { return _owner->FillNavObjectID(id); }

 private:
  Owner* _owner;  // borrowed: the facet lives inside it
};

#endif
