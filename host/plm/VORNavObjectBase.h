#ifndef VORNavObjectBase_h
#define VORNavObjectBase_h

#include "VORBaseUnknown.h"

// What a navigation object of the host's own (an imported product's, the test kit's) is built
// on: one count for the object and the facets it has as members, the implementation object it
// holds, and a QueryInterface that gives the object itself or a facet it says it carries.
class VORNavObjectBase : public VORBaseUnknown {
 public:
  VORNavObjectBase(const VORNavObjectBase&) = delete;
  VORNavObjectBase& operator=(const VORNavObjectBase&) = delete;

  // IID_VORBaseUnknown gives the object, any other interface the facet Facet gives; each with a
  // reference the caller releases. E_FAIL and *out null for the rest.
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (!out) return E_FAIL;
    *out = nullptr;
    VORBaseUnknown* answer = iid == IID_VORBaseUnknown ? this : Facet(iid);
    if (!answer) return E_FAIL;
    AddRef();
    *out = answer;
    return S_OK;
  }
  // The implementation object, borrowed; null when there is none.
  VORBaseUnknown* GetImpl(int = 0) override { return _impl; }

 protected:
  VORNavObjectBase() = default;
  ~VORNavObjectBase() override {
    if (_impl) _impl->Release();
  }
  // The member facet that answers iid, borrowed; null when the object carries none.
  virtual VORBaseUnknown* Facet(const IID& iid) = 0;
  // The implementation object; its reference passes to this object.
  void TakeImpl(VORBaseUnknown* impl) { _impl = impl; }

 private:
  VORBaseUnknown* _impl = nullptr;  // one reference, or null
};

#endif
