/*
 * Builds a navigation object whose traits switch its interfaces on or off. The descriptor and tree
 * node are members that send QueryInterface back to their owner, so asking any of the three gives
 * the same answers.
 */
#include "RelNavObject.h"

#include "VORPLMTypeId.h"

namespace reliability {

RelNavObject::RelNavObject(const RelNavObjectTraits& traits)
    : _traits(traits),
      _typeName(traits.typeName),
      _descriptor(this),
      _treeNode(this),
      _impl(traits.hasImpl ? new VORBaseUnknown() : nullptr) {
  // Points the copied traits at the object's own text, so Traits().typeName outlives the caller's
  // string.
  _traits.typeName = _typeName.ConvertToChar();
}

RelNavObject::~RelNavObject() {
  if (_impl) _impl->Release();
  _impl = nullptr;
}

HRESULT RelNavObject::QueryInterface(const IID& iid, void** out) {
  if (!out) return E_FAIL;
  *out = nullptr;
  VORBaseUnknown* answer = nullptr;
  if (iid == IID_VORBaseUnknown) answer = this;
  if (_traits.descriptor && iid == IID_VORIZEPNavObjDesc) answer = &_descriptor;
  if (_traits.treeNode && iid == IID_VORIImmUITreeNode) answer = &_treeNode;
  if (!answer) return E_FAIL;
  answer->AddRef();
  *out = answer;
  return S_OK;
}

VORBaseUnknown* RelNavObject::GetImpl(int) {
  return _impl;
}

HRESULT RelNavObject::Descriptor::QueryInterface(const IID& iid, void** out) {
  return _owner->QueryInterface(iid, out);
}

HRESULT RelNavObject::Descriptor::GetNavObjectID(VORPLMID& id) {
  // An unreadable id fails and leaves the argument untouched, while an unreadable type still gives
  // S_OK and only marks the id.
  if (!_owner->_traits.idReadable) return E_FAIL;
  id = VORPLMID(VORString("rel-object"), VORPLMTypeId(_owner->_typeName));
  if (!_owner->_traits.typeReadable) id.SetTypeUnreadable(1);
  return S_OK;
}

HRESULT RelNavObject::TreeNode::QueryInterface(const IID& iid, void** out) {
  return _owner->QueryInterface(iid, out);
}

}  // namespace reliability
