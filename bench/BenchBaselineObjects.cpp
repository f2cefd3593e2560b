/*
 * Reads a selection set into handles and checks such handles again, using only host interface
 * queries. Both functions try the two interfaces in turn, but in opposite order: reading prefers
 * the tree node, checking asks for the descriptor first.
 */
#include "BenchBaselineObjects.h"

#include "VORIImmUITreeNode.h"
#include "VORIZEPNavObjDesc.h"
#include "VORPathElement.h"
#include "VORSO.h"

void BenchBaselineReadSet(VORSO* set, std::vector<VORBaseUnknown_var>& out) {
  const int n = set->GetSize();
  for (int i = 0; i < n; ++i) {
    VORPathElement* path = (*set)[i];
    if (!path) continue;
    path->InitToLeafElement();
    VORBaseUnknown* leaf = path->NextFatherElement();
    // A path without a leaf adds nothing, so out can end up shorter than the set.
    if (!leaf) continue;
    void* node = nullptr;
    if (SUCCEEDED(leaf->QueryInterface(IID_VORIImmUITreeNode, &node)) && node) {
      static_cast<VORBaseUnknown*>(node)->Release();
      out.emplace_back(leaf);
    } else if (VORBaseUnknown* descriptor = path->SearchInterface(IID_VORIZEPNavObjDesc)) {
      // The search's reference is given back only after the handle is made.
      out.emplace_back(descriptor);
      descriptor->Release();
    }
  }
}

bool BenchBaselineCheckAll(const std::vector<VORBaseUnknown_var>& objects) {
  for (const VORBaseUnknown_var& handle : objects) {
    VORBaseUnknown_var object(handle);
    void* out = nullptr;
    // An empty handle fails both tests and makes the whole check false; an empty vector passes.
    if (object && SUCCEEDED(object->QueryInterface(IID_VORIZEPNavObjDesc, &out)) && out) {
      static_cast<VORBaseUnknown*>(out)->Release();
      continue;
    }
    if (object && SUCCEEDED(object->QueryInterface(IID_VORIImmUITreeNode, &out)) && out) {
      static_cast<VORBaseUnknown*>(out)->Release();
      continue;
    }
    return false;
  }
  return true;
}
