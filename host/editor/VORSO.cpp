#include "VORSO.h"

#include <vector>

#include "VORPathElement.h"

struct VORSO::Data {
  std::vector<VORPathElement*> paths;  // non-null entries hold one reference each
};

VORSO::VORSO() : _d(new Data) {}

VORSO::~VORSO() {
  Empty();
  delete _d;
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
  std::vector<VORPathElement*> paths;
  paths.swap(_d->paths);
  for (VORPathElement* path : paths)
    if (path) path->Release();
}
