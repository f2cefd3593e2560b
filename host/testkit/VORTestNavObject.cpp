/*
 * Builds test objects from an Options description and answers queries for the facets it asks for.
 * Both facets are members of every object, and the option flags decide whether Facet,
 * GetDescriptor and GetTreeNode show them, so these three must test the same flags. The New
 * shortcuts only fill in Options and go through Create. The identifier is built afresh from the
 * options on each request.
 */
#include "VORTestNavObject.h"

#include "VORIImmUITreeNode.h"
#include "VORIZEPNavObjDesc.h"
#include "VORMetaClass.h"
#include "VORPLMID.h"
#include "VORPLMTypeId.h"
#include "VORString.h"

VORTestNavObject::VORTestNavObject(const Options& options)
    : _options(options), _descriptor(this), _treeNode(this) {}

VORTestNavObject::~VORTestNavObject() {}

VORTestNavObject* VORTestNavObject::Create(const Options& options) {
  VORTestNavObject* impl = nullptr;
  if (options._hasImpl) {
    // The nested options carry only a name, so the recursion ends after one level: "part" gets
    // "part.impl", which has no implementation object of its own.
    impl = Create(Options((options._name + ".impl").c_str()));
    if (!impl) return nullptr;
  }
  VORTestNavObject* object = new VORTestNavObject(options);
  if (!object) {
    // No object has taken the implementation yet, so its only reference is dropped here.
    if (impl) impl->Release();
    return nullptr;
  }
  object->TakeImpl(impl);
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

VORBaseUnknown* VORTestNavObject::Facet(const IID& iid) {
  // The cast names the interface asked for, so the pointer returned is to that interface's part of
  // the facet. Without the flag the query falls through to null, as if the member did not exist.
  if (iid == IID_VORIZEPNavObjDesc && _options._hasDescriptor)
    return static_cast<VORIZEPNavObjDesc*>(&_descriptor);
  if (iid == IID_VORIImmUITreeNode && _options._isTreeNode)
    return static_cast<VORIImmUITreeNode*>(&_treeNode);
  return nullptr;
}

VOR_DEFINE_META_CLASS(VORTestNavObject, VORBaseUnknown::MetaObject(), nullptr, "VORHostTestKit")

VORIZEPNavObjDesc* VORTestNavObject::GetDescriptor() {
  return _options._hasDescriptor ? &_descriptor : nullptr;
}

VORIImmUITreeNode* VORTestNavObject::GetTreeNode() {
  return _options._isTreeNode ? &_treeNode : nullptr;
}

HRESULT VORTestNavObject::FillNavObjectID(VORPLMID& id) const {
  // On failure id is left as the caller passed it.
  if (!_options._identifierReadable) return E_FAIL;
  // A null type name and an empty one stay distinct: Descriptor(nullptr) gives a default type id,
  // Descriptor("") one built from an empty string.
  VORPLMTypeId type = _options._typeNameIsNull
                          ? VORPLMTypeId()
                          : VORPLMTypeId(VORString(_options._typeName.c_str()));
  id = VORPLMID(VORString(_options._name.c_str()), type);
  if (!_options._typeReadable) id.SetTypeUnreadable(1);
  return S_OK;
}
