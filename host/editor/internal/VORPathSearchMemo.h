#ifndef VORPathSearchMemo_h
#define VORPathSearchMemo_h

// Host-internal: what the last VORPathElement::SearchInterface found. A derived path agent's
// check searches the path for an interface and then runs the base check, which walks the same
// path asking each object for the agent's element types: when the search just found one of those
// types on that path, the walk's answer is known (an object's answers to QueryInterface do not
// change over its life). The memo holds no reference and is never followed: the path's address
// is only compared, and a path forgets the memo when it grows or goes.

#include "VORGuid.h"
#include "VORPathElement.h"

namespace vor_editor {

struct PathSearchMemo {
  const VORPathElement* path = nullptr;  // null: nothing kept
  int size = 0;                          // the path's size when searched
  GUID iid{};                            // what an object of it answered
};

extern PathSearchMemo lastPathSearch;

// Whether the last search found, on path as it is now, one of the types [first, last); forgets
// the memo either way, so that it serves the one check that follows the search.
inline bool TakePathSearchFound(const VORPathElement* path, const GUID* first, const GUID* last) {
  PathSearchMemo& memo = lastPathSearch;
  const bool same = memo.path == path;
  memo.path = nullptr;
  if (!same || memo.size != path->GetSize()) return false;
  for (; first != last; ++first)
    if (*first == memo.iid) return true;
  return false;
}

// Forgets the memo when it is about path.
inline void ForgetPathSearch(const VORPathElement* path) {
  if (lastPathSearch.path == path) lastPathSearch.path = nullptr;
}

}  // namespace vor_editor

#endif
