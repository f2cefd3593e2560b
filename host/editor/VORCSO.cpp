#include "VORCSO.h"

#include <utility>

#include "VORCSOChangeNotification.h"
#include "VOREditorInternal.h"
#include "VORPathElement.h"
#include "VORPointerSet.h"
#include "VORValueMemory.h"

// Two lists and two sets, so that a change builds the new content beside the old and then swaps:
// once they have grown to the selection's size, a change allocates nothing.
struct VORCSO::Data {
  vor_internal::ValueVector<VORPathElement*> paths;  // in selection order; one reference each
  vor_internal::PointerSet members;                  // the same paths, for the duplicate check
  vor_internal::ValueVector<VORPathElement*> next;   // the next content while a change builds it
  vor_internal::PointerSet nextMembers;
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
  _d->members.ClearFor(0, paths);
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
  if (!_d->members.Contains(path)) return 0;
  for (size_t i = 0; i < _d->paths.size(); ++i)
    if (_d->paths[i] == path) return static_cast<int>(i) + 1;
  return 0;
}

void VORCSO::SetElements(VORPathElement* const* paths, int n) {
  Data& d = *_d;
  const std::size_t count = paths && n > 0 ? static_cast<std::size_t>(n) : 0;
  d.nextMembers.ClearFor(count, d.next);
  d.next.clear();
  d.next.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    VORPathElement* path = paths[i];
    if (path && d.nextMembers.Insert(path)) d.next.push_back(path);
  }
  if (d.next == d.paths) return;
  // The new paths are referenced before the old ones are released, so that a path in both
  // survives the exchange.
  for (VORPathElement* path : d.next) path->AddRef();
  d.next.swap(d.paths);
  std::swap(d.nextMembers, d.members);
  // The old content leaves the selection before it is released: a release may reach the
  // selection again. Its list comes back afterwards, for the next change to fill.
  vor_internal::ValueVector<VORPathElement*> old;
  old.swap(d.next);
  d.nextMembers.ClearFor(0, old);
  ReleaseAll(old);
  old.clear();
  if (d.next.capacity() < old.capacity()) d.next.swap(old);
  Changed();
}

void VORCSO::AddElement(VORPathElement* path) {
  if (!path || !_d->members.Insert(path)) return;
  path->AddRef();
  _d->paths.push_back(path);
  Changed();
}

void VORCSO::RemoveElement(VORPathElement* path) {
  if (!path || !_d->members.Erase(path)) return;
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
  _d->members.ClearFor(0, paths);
  ReleaseAll(paths);
  Changed();
}

long VORCSO::ChangeCount() const {
  return _d->changeCount;
}

void VORCSO::Changed() {
  ++_d->changeCount;
  // The change is in the event stream before what its subscribers report of it.
  vor_editor::ReportSelectionOf(this);
  // A fresh notification each time: a subscriber may keep a reference on the one it received.
  // Without memory for one the subscribers still hear of the change, with a null notification.
  VORCSOChangeNotification* notification = new VORCSOChangeNotification;
  Dispatch(VORCSOChangeNotification::ClassName(), notification);
  if (notification) notification->Release();
}
