#ifndef VORGuid_h
#define VORGuid_h

#include <cstdint>
#include <cstring>

#include "VORHostExport.h"

// A 128-bit identifier of a class or an interface.
struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;

// Inline: every QueryInterface compares identifiers, and a call into the host for sixteen bytes
// would cost more than the comparison. A GUID has no padding.
inline bool operator==(const GUID& a, const GUID& b) {
  return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

// The all-zero identifier; no class or interface has it.
extern VORHOST_API const GUID GUID_NULL;

// A stable identifier made from a name (a hash of the text), used for classes registered through
// fct_RetrieveMetaObject and for interfaces known by name. Never GUID_NULL for a non-empty name;
// GUID_NULL for a null or empty name.
VORHOST_API GUID VORGuidFromName(const char* name);

#endif
