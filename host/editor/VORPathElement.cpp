#include "VORPathElement.h"

#include <cstring>

#include "VOROutOfLine.h"
#include "VORPathSearchMemo.h"
#include "VORValueAllocator.h"

// A pick's path is short: its objects sit inside the path object up to kInline of them, so that
// reading a path's leaf reads the memory of the path it already read, and making a path costs one
// allocation. Longer paths keep them on the heap, in room that doubles from 2 * kInline, so that
// the room is known from the size alone: it is full when the size is kInline or a power of two
// beyond it.
//
// A check places the cursor on the leaf and takes the leaf (InitToLeafElement, NextFatherElement),
// for every path offered, again and again over the same paths. The placement is kept by the host
// until the path's next walking call, and the cursor that call leaves is written into the path
// only when it differs from the one the path holds: a path checked again writes nothing into its
// memory. Paths are walked on one thread at a time (the host's): what is pending is the thread's.

#define VOR_THREAD_STATE thread_local __attribute__((tls_model("initial-exec")))

namespace {

// The path on whose leaf this thread last placed the cursor, not yet walked; or null.
VOR_THREAD_STATE const VORPathElement* placedOnLeaf = nullptr;

// What searches of this thread found (VORPathSearchMemo): a path at a size, with an interface one
// of its objects answered; the newest answer and the one before it (a search made inside an
// object's QueryInterface remembers first, the search around it last). An answer stays true while
// the path keeps that size.
struct Found {
  const VORPathElement* path;
  int size;
  GUID iid;
};
struct Memo {
  Found newest;
  Found older;
};
VOR_THREAD_STATE Memo memo = {};

// Whether f, an answer about a path, holds for it at its present size for one of the types
// [first, last); forgotten either way.
bool Take(Found& f, int size, const GUID* first, const GUID* last) {
  f.path = nullptr;
  if (f.size != size) return false;  // a path that grew since has objects the search never asked
  for (const GUID* type = first; type != last; ++type)
    if (*type == f.iid) return true;
  return false;
}

bool Full(int size, int inlineSize) {
  return size == inlineSize || (size > inlineSize && (size & (size - 1)) == 0);
}

}  // namespace

struct VORPathWalk {
  // The cursor of a path on which a placement is pending: on its leaf.
  static void Settle(VORPathElement* path) {
    placedOnLeaf = nullptr;
    path->_cursor = path->_size - 1;
  }
  // Before any walking call but the placement's own NextFatherElement.
  static void SettlePending(const VORPathElement* path) {
    if (placedOnLeaf == path) Settle(const_cast<VORPathElement*>(path));
  }
  static void Grow(VORPathElement* path) {
    const int size = path->_size;
    const int grown = 2 * size;
    VORBaseUnknown** larger = static_cast<VORBaseUnknown**>(VORValueAllocator::Allocate(
        static_cast<std::size_t>(grown) * sizeof(VORBaseUnknown*), "a host container"));
    std::memcpy(larger, path->_objects, static_cast<std::size_t>(size) * sizeof(VORBaseUnknown*));
    if (path->_objects != path->_inline) VORValueAllocator::Free(path->_objects);
    path->_objects = larger;
  }
};

VORPathElement::VORPathElement() : _size(0), _cursor(-1), _objects(_inline), _inline() {}

VORPathElement::~VORPathElement() {
  if (placedOnLeaf == this) placedOnLeaf = nullptr;
  VORPathSearchMemo::Forget(this);
  // The path is emptied before its objects are released, leaf first, the reverse of the order
  // they were taken: a release may reach the path again.
  VORBaseUnknown* inlineCopy[kInline];
  VORBaseUnknown** objects = _objects;
  const int size = _size;
  if (objects == _inline) {
    std::memcpy(inlineCopy, _inline, sizeof inlineCopy);
    objects = inlineCopy;
  }
  _objects = _inline;
  _size = 0;
  for (int i = size; i-- > 0;) objects[i]->Release();
  if (objects != inlineCopy) VORValueAllocator::Free(objects);
  // Anything the releases walked or searched of it is forgotten too.
  if (placedOnLeaf == this) placedOnLeaf = nullptr;
  VORPathSearchMemo::Forget(this);
  if (_objects != _inline) VORValueAllocator::Free(_objects);
}

void VORPathElement::AddChildElement(VORBaseUnknown* object) {
  if (!object) return;
  VORPathWalk::SettlePending(this);  // the placement was on the leaf as it was then
  object->AddRef();
  if (Full(_size, kInline)) VORPathWalk::Grow(this);
  _objects[_size++] = object;
}

void VORPathElement::RemoveElementsFrom(int position) {
  if (position < 0) position = 0;
  // Forgotten first: what was placed or found was about the objects that go.
  if (placedOnLeaf == this) placedOnLeaf = nullptr;
  VORPathSearchMemo::Forget(this);
  _cursor = -1;
  // Each object is out of the path before it is released: a release may reach the path again.
  while (_size > position) {
    VORBaseUnknown* object = _objects[--_size];
    object->Release();
  }
  if (placedOnLeaf == this) placedOnLeaf = nullptr;
  VORPathSearchMemo::Forget(this);
  _cursor = -1;
  // Back inside the path when they fit: the room is then the one its size implies again.
  if (_objects != _inline && _size <= kInline) {
    std::memcpy(_inline, _objects, static_cast<std::size_t>(_size) * sizeof(VORBaseUnknown*));
    VORValueAllocator::Free(_objects);
    _objects = _inline;
  }
}

int VORPathElement::GetSize() const {
  return _size;
}

VORBaseUnknown* VORPathElement::operator[](int position) const {
  if (position < 0 || position >= _size) return nullptr;
  return _objects[position];
}

VORBaseUnknown* VORPathElement::GetLeaf() const {
  return _size == 0 ? nullptr : _objects[_size - 1];
}

void VORPathElement::InitToLeafElement() {
  const VORPathElement* pending = placedOnLeaf;
  if (pending && pending != this) VORPathWalk::Settle(const_cast<VORPathElement*>(pending));
  placedOnLeaf = this;
}

void VORPathElement::InitToTopElement() {
  VORPathWalk::SettlePending(this);
  _cursor = _size == 0 ? -1 : 0;
}

VORBaseUnknown* VORPathElement::NextFatherElement() {
  // The path holds no null object: a cursor in range always moves.
  int at;
  if (placedOnLeaf == this) {
    placedOnLeaf = nullptr;
    at = _size - 1;
  } else {
    at = _cursor;
  }
  if (static_cast<unsigned>(at) >= static_cast<unsigned>(_size)) {
    if (_cursor != at) _cursor = at;
    return nullptr;
  }
  if (_cursor != at - 1) _cursor = at - 1;
  return _objects[at];
}

VORBaseUnknown* VORPathElement::NextChildElement() {
  VORPathWalk::SettlePending(this);
  VORBaseUnknown* object = (*this)[_cursor];
  if (object) ++_cursor;
  return object;
}

namespace {

// SearchInterface past the leaf; null when no object answers iid.
VOR_OUT_OF_LINE VORBaseUnknown* SearchAboveLeaf(VORPathElement* path, const IID& iid) {
  for (int i = path->GetSize() - 1; i-- > 0;) {
    void* found = nullptr;
    if (SUCCEEDED((*path)[i]->QueryInterface(iid, &found)) && found) {
      VORPathSearchMemo::Remember(path, iid);
      return static_cast<VORBaseUnknown*>(found);
    }
  }
  VORPathSearchMemo::Forget(path);  // the check that follows walks
  return nullptr;
}

}  // namespace

VORBaseUnknown* VORPathElement::SearchInterface(const IID& iid) {
  // The leaf first: a pick's descriptor is mostly its leaf, and the search of the rest of the
  // path is set up only when it is not.
  const int size = _size;
  if (size > 0) {
    void* found = nullptr;
    if (SUCCEEDED(_objects[size - 1]->QueryInterface(iid, &found)) && found) {
      VORPathSearchMemo::Remember(this, iid);
      return static_cast<VORBaseUnknown*>(found);
    }
  }
  return SearchAboveLeaf(this, iid);
}

const char* VORPathElement::ClassName() {
  return "VORPathElement";
}

void VORPathSearchMemo::Remember(const VORPathElement* path, const IID& iid) {
  Memo& m = memo;
  m.older = m.newest;
  m.newest.path = path;
  m.newest.size = path->_size;
  m.newest.iid = iid;
}

void VORPathSearchMemo::Forget(const VORPathElement* path) {
  Memo& m = memo;
  if (m.newest.path == path) m.newest.path = nullptr;
  if (m.older.path == path) m.older.path = nullptr;
}

bool VORPathSearchMemo::TakeFound(const VORPathElement* path, const GUID* first, const GUID* last) {
  Memo& m = memo;
  // The newest answer first: the search that the check follows.
  if (m.newest.path == path && Take(m.newest, path->_size, first, last)) return true;
  return m.older.path == path && Take(m.older, path->_size, first, last);
}
