#ifndef VORPathSearchMemo_h
#define VORPathSearchMemo_h

// Host-internal: what the last few VORPathElement::SearchInterface calls of this thread found, kept
// by the host beside the paths rather than in them (a check then writes nothing into the path it
// checks). A derived path agent's check searches the path for an interface and then runs the base
// check, which walks the same path asking each object for the agent's element types: when a
// search found one of those types on the path as it is now, the walk's answer is known (an
// object's answers to QueryInterface do not change over its life, and a path only grows). A few
// answers are kept, so that a search made inside an object's QueryInterface keeps its own path's
// answer beside the outer one; a path forgets its answers when it goes, and when a search of it
// finds nothing. Paths are walked and searched on one thread at a time (the host's).

#include "VORGuid.h"

class VORPathElement;

struct VORPathSearchMemo {
  // Whether a search of path found, on path as it is now, one of the types [first, last); the
  // answer is forgotten either way, so that it serves the one check that follows the search.
  static bool TakeFound(const VORPathElement* path, const GUID* first, const GUID* last);
  // Remembers that a search of path, at its present size, found iid.
  static void Remember(const VORPathElement* path, const IID& iid);
  // Forgets every answer about path.
  static void Forget(const VORPathElement* path);
};

#endif
