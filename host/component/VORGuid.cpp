#include "VORGuid.h"

#include <cstring>

#include "VORHostInternal.h"

bool operator==(const GUID& a, const GUID& b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

const GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

GUID VORGuidFromName(const char* name) {
  return vor_internal::GuidFromName(name);
}
