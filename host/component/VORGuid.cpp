/*
 * Defines the all-zero identifier and forwards the making of identifiers from names to
 * GuidFromName.
 */
#include "VORGuid.h"

#include "VORHostInternal.h"

static_assert(sizeof(GUID) == 16, "operator== compares the identifier's bytes: no padding");

const GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

GUID VORGuidFromName(const char* name) {
  return vor_internal::GuidFromName(name);
}
