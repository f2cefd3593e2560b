#ifndef VORListPtrVORBaseUnknown_h
#define VORListPtrVORBaseUnknown_h

#include "VORListPtr.h"

class VORBaseUnknown;

// A 1-based list of raw pointers to VORBaseUnknown, taking no references (see VORListPtr.h).
VOR_DECLARE_POINTER_LIST(VORListPtrVORBaseUnknown, VORBaseUnknown);

#endif
