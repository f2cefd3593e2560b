#ifndef VORStepNavObject_h
#define VORStepNavObject_h

#include <string>

#include "VORMetaClass.h"
#include "VORNavObjectBase.h"
#include "VOROwnedNavObjDesc.h"

// A navigation object of an imported STEP file: a component with a navigation object descriptor
// (its identifier and PLM type) and, for products and occurrences, an implementation object.
// The descriptor is a member that forwards reference counting to the object: one allocation, one
// count.
class VORStepNavObject : public VORNavObjectBase {
 public:
  // A new object with one reference for the caller; with withImpl, its implementation object is
  // a second one with the same identifier and no implementation of its own. Null when the host
  // allocator fails; nothing is left behind then.
  static VORStepNavObject* Create(const std::string& identifier, const char* typeName,
                                  int withImpl);
  ~VORStepNavObject() override;

  // QueryInterface gives IID_VORBaseUnknown and IID_VORIZEPNavObjDesc; GetImpl is null for
  // geometry.

  VOR_DECLARE_META_CLASS();

  const std::string& GetIdentifier() const { return _identifier; }
  // What the descriptor answers to GetNavObjectID: always S_OK.
  HRESULT FillNavObjectID(VORPLMID& id) const;

 private:
  VORStepNavObject(const std::string& identifier, const char* typeName);

  VORBaseUnknown* Facet(const IID& iid) override;

  std::string _identifier;
  const char* _typeName;  // one of the importer's static type names
  VOROwnedNavObjDesc<VORStepNavObject> _descriptor;
};

#endif
