#include "VORCSO.h"

#include <unordered_set>
#include <vector>

#include "VORCSOChangeNotification.h"
#include "VORPathElement.h"
#include "VORValueMemory.h"

struct VORCSO::Data {
  vor_internal::ValueVector<VORPathElement*> paths;  // in selection order; each holds one reference
  vor_internal::ValueUnorderedSet<const VORPathElement*>
      members;  // the same paths, for the duplicate check
  long changeCount = 0;
};

namespace {

void ReleaseAll(const vor_internal::ValueVector<VORPathElement*>& paths) {
  for (VORPathElement* path : paths) path->Release();
}

}  // namespace

VORCSO::VORCSO() : _d(vor_internal::NewValue<Data>("VORCSO")) {}

VORCSO::~VORCSO() {
  // Subscriptions end in ~VORPublisher; a dying selection announces nothing.
  vor_internal::ValueVector<VORPathElement*> paths;
  paths.swap(_d->paths);
  _d->members.clear();
  ReleaseAll(paths);
  vor_internal::DeleteValue(_d);
}

int VORCSO::GetSize() const {
  return static_cast<int>(_d->paths.size());
}

VORPathElement* VORCSO::GetElement(int position) const {
  if (position < 1 || position > GetSize()) return nullptr;
  return _d->paths[position - 1];
}

int VORCSO::Locate(const VORPathElement* path) const {
  if (!path || _d->members.find(path) == _d->members.end()) return 0;
  for (size_t i = 0; i < _d->paths.size(); ++i)
    if (_d->paths[i] == path) return static_cast<int>(i) + 1;
  return 0;
}

void VORCSO::SetElements(VORPathElement* const* paths, int n) {
  vor_internal::ValueVector<VORPathElement*> next;
  vor_internal::ValueUnorderedSet<const VORPathElement*> nextMembers;
  if (paths && n > 0) {
    next.reserve(n);
    nextMembers.reserve(n);
    for (int i = 0; i < n; ++i) {
      VORPathElement* path = paths[i];
      if (path && nextMembers.insert(path).second) next.push_back(path);
    }
  }
  if (next == _d->paths) return;

  // The new paths are referenced before the old ones are released, so that a path in both
  // survives the exchange.
  for (VORPathElement* path : next) path->AddRef();
  next.swap(_d->paths);
  nextMembers.swap(_d->members);
  ReleaseAll(next);
  Changed();
}

void VORCSO::AddElement(VORPathElement* path) {
  if (!path || !_d->members.insert(path).second) return;
  path->AddRef();
  _d->paths.push_back(path);
  Changed();
}

void VORCSO::RemoveElement(VORPathElement* path) {
  if (!path || _d->members.erase(path) == 0) return;
  for (auto it = _d->paths.begin(); it != _d->paths.end(); ++it) {
    if (*it == path) {
      _d->paths.erase(it);
      break;
    }
  }
  // The selection's reference may be the path's last: release only once the set is consistent.
  path->Release();
  Changed();
}

void VORCSO::Empty() {
  if (_d->paths.empty()) return;
  vor_internal::ValueVector<VORPathElement*> paths;
  paths.swap(_d->paths);
  _d->members.clear();
  ReleaseAll(paths);
  Changed();
}

long VORCSO::ChangeCount() const {
  return _d->changeCount;
}

void VORCSO::Changed() {
  ++_d->changeCount;
  // A fresh notification each time: a subscriber may keep a reference on the one it received.
  // Without memory for one the subscribers still hear of the change, with a null notification.
  VORCSOChangeNotification* notification = new VORCSOChangeNotification;
  Dispatch(VORCSOChangeNotification::ClassName(), notification);
  if (notification) notification->Release();
}
