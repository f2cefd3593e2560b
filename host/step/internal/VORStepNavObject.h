#ifndef VORStepNavObject_h
#define VORStepNavObject_h

#include <string>

#include "VORBaseUnknown.h"
#include "VORMetaClass.h"
#include "VOROwnedNavObjDesc.h"

// A navigation object of an imported STEP file: a component with a navigation object descriptor
// (its identifier and PLM type) and, for products and occurrences, an implementation object.
// The descriptor is a member that forwards reference counting to the object: one allocation, one
// count.
class VORStepNavObject : public VORBaseUnknown {
 public:
  // A new object with one reference for the caller; with withImpl, its implementation object is
  // a second one with the same identifier and no implementation of its own. Null when the host
  // allocator fails; nothing is left behind then.
  static VORStepNavObject* Create(const std::string& identifier, const char* typeName,
                                  int withImpl);
  ~VORStepNavObject() override;

  // IID_VORBaseUnknown and IID_VORIZEPNavObjDesc, with a reference the caller releases.
  HRESULT QueryInterface(const IID& iid, void** out) override;
  // The implementation object, borrowed; null for geometry.
  VORBaseUnknown* GetImpl(int reserved = 0) override;

  VOR_DECLARE_META_CLASS();

  const std::string& GetIdentifier() const { return _identifier; }
  // What the descriptor answers to GetNavObjectID: always S_OK.
  HRESULT FillNavObjectID(VORPLMID& id) const;

 private:
  VORStepNavObject(const std::string& identifier, const char* typeName);

  std::string _identifier;
  const char* _typeName;  // one of the importer's static type names
  VORBaseUnknown* _impl;  // one reference, or null
  VOROwnedNavObjDesc<VORStepNavObject> _descriptor;
};

#endif
