#include "VORTestNavObject.h"

#include "VORIImmUITreeNode.h"
#include "VORIZEPNavObjDesc.h"
#include "VORMetaClass.h"
#include "VORPLMID.h"
#include "VORPLMTypeId.h"
#include "VORString.h"

VORTestNavObject::VORTestNavObject(const Options& options)
    : _options(options), _impl(nullptr), _descriptor(this), _treeNode(this) {}

VORTestNavObject::~VORTestNavObject() {
  if (_impl) _impl->Release();
}

VORTestNavObject* VORTestNavObject::Create(const Options& options) {
  VORTestNavObject* impl = nullptr;
  if (options._hasImpl) {
    impl = Create(Options((options._name + ".impl").c_str()));
    if (!impl) return nullptr;
  }
  VORTestNavObject* object = new VORTestNavObject(options);
  if (!object) {
    if (impl) impl->Release();
    return nullptr;
  }
  object->_impl = impl;
  return object;
}

VORTestNavObject* VORTestNavObject::NewDescriptor(const char* name, const char* typeName,
                                                  int withImpl) {
  Options options(name);
  options.Descriptor(typeName);
  if (withImpl) options.WithImpl();
  return Create(options);
}

VORTestNavObject* VORTestNavObject::NewTreeNode(const char* name, int withImpl) {
  Options options(name);
  options.TreeNode();
  if (withImpl) options.WithImpl();
  return Create(options);
}

VORTestNavObject* VORTestNavObject::NewPlain(const char* name, int withImpl) {
  Options options(name);
  if (withImpl) options.WithImpl();
  return Create(options);
}

HRESULT VORTestNavObject::QueryInterface(const IID& iid, void** out) {
  if (!out) return E_FAIL;
  *out = nullptr;
  VORBaseUnknown* answer = nullptr;
  if (iid == IID_VORBaseUnknown)
    answer = this;
  else if (iid == IID_VORIZEPNavObjDesc && _options._hasDescriptor)
    answer = static_cast<VORIZEPNavObjDesc*>(&_descriptor);
  else if (iid == IID_VORIImmUITreeNode && _options._isTreeNode)
    answer = static_cast<VORIImmUITreeNode*>(&_treeNode);
  if (!answer) return E_FAIL;
  AddRef();
  *out = answer;
  return S_OK;
}

VORBaseUnknown* VORTestNavObject::GetImpl(int) {
  return _impl;
}

VOR_DEFINE_META_CLASS(VORTestNavObject, VORBaseUnknown::MetaObject(), nullptr, "VORHostTestKit")

VORIZEPNavObjDesc* VORTestNavObject::GetDescriptor() {
  return _options._hasDescriptor ? &_descriptor : nullptr;
}

VORIImmUITreeNode* VORTestNavObject::GetTreeNode() {
  return _options._isTreeNode ? &_treeNode : nullptr;
}

HRESULT VORTestNavObject::FillNavObjectID(VORPLMID& id) const {
  if (!_options._identifierReadable) return E_FAIL;
  VORPLMTypeId type = _options._typeNameIsNull
                          ? VORPLMTypeId()
                          : VORPLMTypeId(VORString(_options._typeName.c_str()));
  id = VORPLMID(VORString(_options._name.c_str()), type);
  if (!_options._typeReadable) id.SetTypeUnreadable(1);
  return S_OK;
}
