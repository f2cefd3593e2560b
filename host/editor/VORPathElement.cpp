#include "VORPathElement.h"

#include <cstring>

#include "VOROutOfLine.h"
#include "VORPathSearchMemo.h"
#include "VORValueAllocator.h"
#include "VORValueMemory.h"

// A pick's path is short: its objects sit inside the path's own data up to kInline of them, so
// that reading a path's leaf is one memory access less, and making a path one allocation less.
struct VORPathElement::Data {
  static const int kInline = 4;

  Data() : objects(inlineObjects) {}
  ~Data() {
    if (objects != inlineObjects) VORValueAllocator::Free(objects);
  }
  Data(const Data&) = delete;
  Data& operator=(const Data&) = delete;

  void Append(VORBaseUnknown* object) {
    if (size == capacity) Grow();
    objects[size++] = object;
  }
  void Grow() {
    const int grown = 2 * capacity;
    VORBaseUnknown** larger = static_cast<VORBaseUnknown**>(VORValueAllocator::Allocate(
        static_cast<std::size_t>(grown) * sizeof(VORBaseUnknown*), "a host container"));
    std::memcpy(larger, objects, static_cast<std::size_t>(size) * sizeof(VORBaseUnknown*));
    if (objects != inlineObjects) VORValueAllocator::Free(objects);
    objects = larger;
    capacity = grown;
  }

  // SearchInterface past the leaf; null when no object answers iid.
  // (The path is not used: the signature is kept, as the library exports it.)
  VOR_OUT_OF_LINE VORBaseUnknown* SearchAboveLeaf(const VORPathElement* path, const IID& iid);
  // What a search found, for the base check of a path agent that follows it.
  void Remember(const IID& iid) {
    searchedSize = size;
    searchedIid = iid;
  }

  VORBaseUnknown** objects;  // root first; each holds one reference
  int size = 0;
  int capacity = kInline;
  // Position of the cursor: -1 (before the root, or not placed yet) .. size (past the leaf).
  int cursor = -1;
  // The last search that found something: the size of the path then (-1: none kept) and what an
  // object of it answered.
  int searchedSize = -1;
  GUID searchedIid{};
  VORBaseUnknown* inlineObjects[kInline];
};

VORPathElement::VORPathElement() : _d(vor_internal::NewValue<Data>("VORPathElement")) {}

VORPathElement::~VORPathElement() {
  // The path is emptied before its objects are released, leaf first, the reverse of the order
  // they were taken: a release may reach the path again.
  Data& d = *_d;
  VORBaseUnknown* inlineCopy[Data::kInline];
  VORBaseUnknown** objects = d.objects;
  const int size = d.size;
  if (objects == d.inlineObjects) {
    std::memcpy(inlineCopy, d.inlineObjects, sizeof inlineCopy);
    objects = inlineCopy;
  }
  d.objects = d.inlineObjects;
  d.size = 0;
  d.capacity = Data::kInline;
  for (int i = size; i-- > 0;) objects[i]->Release();
  if (objects != inlineCopy) VORValueAllocator::Free(objects);
  vor_internal::DeleteValue(_d);
}

void VORPathElement::AddChildElement(VORBaseUnknown* object) {
  if (!object) return;
  object->AddRef();
  _d->Append(object);
}

int VORPathElement::GetSize() const {
  return _d->size;
}

VORBaseUnknown* VORPathElement::operator[](int position) const {
  if (position < 0 || position >= GetSize()) return nullptr;
  return _d->objects[position];
}

VORBaseUnknown* VORPathElement::GetLeaf() const {
  return _d->size == 0 ? nullptr : _d->objects[_d->size - 1];
}

void VORPathElement::InitToLeafElement() {
  _d->cursor = GetSize() - 1;
}

void VORPathElement::InitToTopElement() {
  _d->cursor = GetSize() == 0 ? -1 : 0;
}

VORBaseUnknown* VORPathElement::NextFatherElement() {
  // The path holds no null object: a cursor in range always moves.
  Data& d = *_d;
  const int at = d.cursor;
  if (static_cast<unsigned>(at) >= static_cast<unsigned>(d.size)) return nullptr;
  d.cursor = at - 1;
  return d.objects[at];
}

VORBaseUnknown* VORPathElement::NextChildElement() {
  VORBaseUnknown* object = (*this)[_d->cursor];
  if (object) ++_d->cursor;
  return object;
}

VORBaseUnknown* VORPathElement::SearchInterface(const IID& iid) {
  // The leaf first: a pick's descriptor is mostly its leaf, and the search of the rest of the
  // path is set up only when it is not.
  const int size = _d->size;
  if (size > 0) {
    void* found = nullptr;
    if (SUCCEEDED(_d->objects[size - 1]->QueryInterface(iid, &found)) && found) {
      _d->Remember(iid);
      return static_cast<VORBaseUnknown*>(found);
    }
  }
  return _d->SearchAboveLeaf(this, iid);
}

VORBaseUnknown* VORPathElement::Data::SearchAboveLeaf(const VORPathElement*, const IID& iid) {
  VORBaseUnknown* const* above = objects;
  for (int i = size - 1; i-- > 0;) {
    void* found = nullptr;
    if (SUCCEEDED(above[i]->QueryInterface(iid, &found)) && found) {
      Remember(iid);
      return static_cast<VORBaseUnknown*>(found);
    }
  }
  searchedSize = -1;  // the check that follows walks
  return nullptr;
}

const char* VORPathElement::ClassName() {
  return "VORPathElement";
}

bool VORPathSearchMemo::TakeFound(const VORPathElement* path, const GUID* first, const GUID* last) {
  VORPathElement::Data& d = *path->_d;
  // A path that grew since has objects the search never asked.
  const bool current = d.searchedSize == d.size;
  d.searchedSize = -1;
  if (!current) return false;
  for (; first != last; ++first)
    if (*first == d.searchedIid) return true;
  return false;
}
