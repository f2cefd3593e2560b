#include "VORSO.h"

#include <vector>

#include "VORPathElement.h"
#include "VORValueMemory.h"

struct VORSO::Data {
  vor_internal::ValueVector<VORPathElement*> paths;  // non-null entries hold one reference each
};

VORSO::VORSO() : _d(vor_internal::NewValue<Data>("VORSO")) {}

VORSO::~VORSO() {
  Empty();
  vor_internal::DeleteValue(_d);
}

void VORSO::AddElement(VORPathElement* path) {
  if (path) path->AddRef();
  _d->paths.push_back(path);
}

int VORSO::GetSize() const {
  return static_cast<int>(_d->paths.size());
}

VORPathElement* VORSO::operator[](int position) const {
  if (position < 0 || position >= GetSize()) return nullptr;
  return _d->paths[position];
}

void VORSO::Empty() {
  // Released after the set is empty, so that a path's destruction never sees a half-emptied set.
  vor_internal::ValueVector<VORPathElement*> paths;
  paths.swap(_d->paths);
  for (VORPathElement* path : paths)
    if (path) path->Release();
}
