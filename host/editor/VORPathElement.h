#ifndef VORPathElement_h
#define VORPathElement_h

#include "VORBaseUnknown.h"
#include "VORHostExport.h"

// A path of objects from a root down to a picked leaf. It holds one reference on each of its
// objects, root to leaf, and has a cursor for walking it. A fresh path's cursor is on no object
// (both Next operations give null) until InitToLeafElement or InitToTopElement places it.
class VORHOST_API VORPathElement : public VORBaseUnknown {
 public:
  VORPathElement();
  ~VORPathElement() override;

  // Appends object below the current leaf, taking a reference. A null object is ignored.
  void AddChildElement(VORBaseUnknown* object);
  int GetSize() const;
  // The object at position 0 (root) .. GetSize()-1 (leaf), borrowed; null when out of range.
  VORBaseUnknown* operator[](int position) const;
  // The leaf, borrowed; null for an empty path. Does not move the cursor.
  VORBaseUnknown* GetLeaf() const;

  // Puts the cursor on the leaf.
  void InitToLeafElement();
  // Puts the cursor on the root.
  void InitToTopElement();
  // The object under the cursor, borrowed, then moves the cursor one step toward the root; null
  // once past the root, or for an empty path.
  VORBaseUnknown* NextFatherElement();
  // The object under the cursor, borrowed, then moves the cursor one step toward the leaf; null
  // once past the leaf.
  VORBaseUnknown* NextChildElement();

  // Releases the objects from position to the leaf, leaf first, and leaves the path as one built
  // with its first position objects alone would be: the cursor on no object, nothing of its
  // walks or searches remembered (position 0 or less empties it; at the size or beyond, only
  // that). For a caller that hands many paths over through one path object, refilled in place
  // between them; a path that someone else holds a reference on is not to be changed.
  void RemoveElementsFrom(int position);

  // The interface iid of the object nearest the leaf that implements it, with a reference the
  // caller releases (as QueryInterface gives it); null when no object does. The cursor stays.
  VORBaseUnknown* SearchInterface(const IID& iid);

  static const char* ClassName();  // "VORPathElement"

 private:
  friend struct VORPathSearchMemo;  // what searches found, kept by the host (host-internal)
  friend struct VORPathWalk;        // a placement on the leaf left pending (VORPathElement.cpp)
  static const int kInline = 4;

  // All in the path object itself: a check reads the size, the cursor and the leaf from one
  // block, and writes none of it (see VORPathElement.cpp).
  int _size;
  // Position of the cursor: -1 (before the root, or not placed yet) .. size (past the leaf).
  int _cursor;
  VORBaseUnknown** _objects;  // root first, each holding one reference: _inline or the heap
  VORBaseUnknown* _inline[kInline];
};

#endif
