#ifndef VORPathSearchMemo_h
#define VORPathSearchMemo_h

// Host-internal: what the last VORPathElement::SearchInterface of a path found, kept in the
// path's own data. A derived path agent's check searches the path for an interface and then runs
// the base check, which walks the same path asking each object for the agent's element types:
// when a search found one of those types on the path as it is now, the walk's answer is known
// (an object's answers to QueryInterface do not change over its life, and a path only grows).

#include "VORGuid.h"

class VORPathElement;

struct VORPathSearchMemo {
  // Whether the last search of path found, on path as it is now, one of the types [first, last);
  // forgets it either way, so that it serves the one check that follows the search.
  static bool TakeFound(const VORPathElement* path, const GUID* first, const GUID* last);
};

#endif
