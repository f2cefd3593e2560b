#ifndef VORListPtrVORPathElement_h
#define VORListPtrVORPathElement_h

#include "VORListPtr.h"

class VORPathElement;

// A 1-based list of raw pointers to VORPathElement, taking no references (see VORListPtr.h).
VOR_DECLARE_POINTER_LIST(VORListPtrVORPathElement, VORPathElement);

#endif
