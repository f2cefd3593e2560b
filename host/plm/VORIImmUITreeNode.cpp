/*
 * Defines the tree-node interface's name and the IID derived from that same text.
 */
#include "VORIImmUITreeNode.h"

#include "VORHostInternal.h"

const IID IID_VORIImmUITreeNode = vor_internal::GuidFromName("VORIImmUITreeNode");

const char* VORIImmUITreeNode::ClassName() {
  return "VORIImmUITreeNode";
}

const IID& VORIImmUITreeNode::ClassId() {
  return IID_VORIImmUITreeNode;
}
