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

VOR_DEFINE_META_CLASS(VORStepNavObject, VORBaseUnknown::MetaObject(), nullptr, "VORHostStep")

HRESULT VORStepNavObject::FillNavObjectID(VORPLMID& id) const {
  id = VORPLMID(VORString(_identifier.c_str()), VORPLMTypeId(VORString(_typeName)));
  return S_OK;
}
