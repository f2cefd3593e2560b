#include "VORPathElement.h"

#include <vector>

#include "VORValueMemory.h"

struct VORPathElement::Data {
  vor_internal::ValueVector<VORBaseUnknown*> objects;  // root first; each holds one reference
  // Position of the cursor: -1 (before the root, or not placed yet) .. size (past the leaf).
  int cursor = -1;
};

VORPathElement::VORPathElement() : _d(vor_internal::NewValue<Data>("VORPathElement")) {}

VORPathElement::~VORPathElement() {
  // Leaf first, the reverse of the order the objects were taken.
  vor_internal::ValueVector<VORBaseUnknown*> objects;
  objects.swap(_d->objects);
  for (auto it = objects.rbegin(); it != objects.rend(); ++it) (*it)->Release();
  vor_internal::DeleteValue(_d);
}

void VORPathElement::AddChildElement(VORBaseUnknown* object) {
  if (!object) return;
  object->AddRef();
  _d->objects.push_back(object);
}

int VORPathElement::GetSize() const {
  return static_cast<int>(_d->objects.size());
}

VORBaseUnknown* VORPathElement::operator[](int position) const {
  if (position < 0 || position >= GetSize()) return nullptr;
  return _d->objects[position];
}

VORBaseUnknown* VORPathElement::GetLeaf() const {
  return _d->objects.empty() ? nullptr : _d->objects.back();
}

void VORPathElement::InitToLeafElement() {
  _d->cursor = GetSize() - 1;
}

void VORPathElement::InitToTopElement() {
  _d->cursor = GetSize() == 0 ? -1 : 0;
}

VORBaseUnknown* VORPathElement::NextFatherElement() {
  VORBaseUnknown* object = (*this)[_d->cursor];
  if (object) --_d->cursor;
  return object;
}

VORBaseUnknown* VORPathElement::NextChildElement() {
  VORBaseUnknown* object = (*this)[_d->cursor];
  if (object) ++_d->cursor;
  return object;
}

VORBaseUnknown* VORPathElement::SearchInterface(const IID& iid) {
  for (auto it = _d->objects.rbegin(); it != _d->objects.rend(); ++it) {
    void* found = nullptr;
    if (SUCCEEDED((*it)->QueryInterface(iid, &found)) && found)
      return static_cast<VORBaseUnknown*>(found);
  }
  return nullptr;
}

const char* VORPathElement::ClassName() {
  return "VORPathElement";
}
