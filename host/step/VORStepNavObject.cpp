/*
 * Builds a navigation object from an identifier and a type name, and hands out an embedded
 * descriptor that refers back to it.
 */
#include "VORStepNavObject.h"

#include "VORIZEPNavObjDesc.h"
#include "VORMetaClass.h"
#include "VORPLMID.h"
#include "VORPLMTypeId.h"
#include "VORString.h"

VORStepNavObject::VORStepNavObject(const std::string& identifier, const char* typeName)
    : _identifier(identifier), _typeName(typeName), _descriptor(this) {}

VORStepNavObject::~VORStepNavObject() {}

// With withImpl nonzero, a second object with the same identifier and type is built first and
// handed to TakeImpl; otherwise TakeImpl gets null.
VORStepNavObject* VORStepNavObject::Create(const std::string& identifier, const char* typeName,
                                           int withImpl) {
  VORStepNavObject* impl = nullptr;
  if (withImpl) {
    impl = new VORStepNavObject(identifier, typeName);
    if (!impl) return nullptr;
  }
  VORStepNavObject* object = new VORStepNavObject(identifier, typeName);
  if (!object) {
    if (impl) impl->Release();
    return nullptr;
  }
  object->TakeImpl(impl);
  return object;
}

VORBaseUnknown* VORStepNavObject::Facet(const IID& iid) {
  // The cast gives the address of the interface part of _descriptor; no reference is added here.
  return iid == IID_VORIZEPNavObjDesc ? static_cast<VORIZEPNavObjDesc*>(&_descriptor) : nullptr;
}

VOR_DEFINE_META_CLASS(VORStepNavObject, VORBaseUnknown::MetaObject(), nullptr, "VORHostStep")

HRESULT VORStepNavObject::FillNavObjectID(VORPLMID& id) const {
  id = VORPLMID(VORString(_identifier.c_str()), VORPLMTypeId(VORString(_typeName)));
  return S_OK;
}
