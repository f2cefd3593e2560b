/*
 * Instantiates the shared pointer list macro for raw VORBaseUnknown pointers.
 */
#include "VORListPtrVORBaseUnknown.h"

#include "VORPointerList.h"

VOR_DEFINE_POINTER_LIST(VORListPtrVORBaseUnknown, VORBaseUnknown)
