#include "VORStepNavObject.h"

#include "VORIZEPNavObjDesc.h"
#include "VORMetaClass.h"
#include "VORPLMID.h"
#include "VORPLMTypeId.h"
#include "VORString.h"

VORStepNavObject::VORStepNavObject(const std::string& identifier, const char* typeName)
    : _identifier(identifier), _typeName(typeName), _impl(nullptr), _descriptor(this) {}

VORStepNavObject::~VORStepNavObject() {
  if (_impl) _impl->Release();
}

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
  object->_impl = impl;
  return object;
}

HRESULT VORStepNavObject::QueryInterface(const IID& iid, void** out) {
  if (!out) return E_FAIL;
  *out = nullptr;
  VORBaseUnknown* answer = nullptr;
  if (iid == IID_VORBaseUnknown)
    answer = this;
  else if (iid == IID_VORIZEPNavObjDesc)
    answer = static_cast<VORIZEPNavObjDesc*>(&_descriptor);
  if (!answer) return E_FAIL;
  AddRef();
  *out = answer;
  return S_OK;
}

VORBaseUnknown* VORStepNavObject::GetImpl(int) {
  return _impl;
}

VORMetaClass* VORStepNavObject::MetaObject() {
  // Meta-classes outlive host resets, so the pointer can be kept.
  static VORMetaClass* meta =
      fct_RetrieveMetaObject(ClassName(), TypeOfClass_Implementation, VORBaseUnknown::MetaObject(),
                             nullptr, "VORHostStep", sizeof(VORStepNavObject));
  return meta;
}

VORMetaClass* VORStepNavObject::GetMetaObject() const {
  return MetaObject();
}

const char* VORStepNavObject::IsA() const {
  return ClassName();
}

int VORStepNavObject::IsAKindOf(const char* className) const {
  VORMetaClass* meta = MetaObject();
  return meta ? meta->IsAKindOf(className) : 0;
}

const char* VORStepNavObject::ClassName() {
  return "VORStepNavObject";
}

HRESULT VORStepNavObject::FillNavObjectID(VORPLMID& id) const {
  id = VORPLMID(VORString(_identifier.c_str()), VORPLMTypeId(VORString(_typeName)));
  return S_OK;
}
