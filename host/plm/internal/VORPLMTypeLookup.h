#ifndef VORPLMTypeLookup_h
#define VORPLMTypeLookup_h

// Host-internal: the registry's lookup by a string the caller holds, with the string's kept hash
// and no copy of its text.

#include "VORString.h"

namespace vor_internal {

// As VORPLMTypeRegistry::Lookup, for the string's text; a null string is never declared.
int LookupPLMType(const VORString& typeName, int* isCore, int* coreTypeValue);

}  // namespace vor_internal

#endif
