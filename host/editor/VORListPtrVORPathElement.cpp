/*
 * Generates the path list's functions from the shared pointer-list macro.
 */
#include "VORListPtrVORPathElement.h"

#include "VORPointerList.h"

VOR_DEFINE_POINTER_LIST(VORListPtrVORPathElement, VORPathElement)
