#ifndef VORInterfaceRegistry_h
#define VORInterfaceRegistry_h

#include "VORGuid.h"
#include "VORHostExport.h"

// Maps interface names to IIDs, for element types given by name. The host's own interfaces
// ("VORBaseUnknown", "VORIZEPNavObjDesc", "VORIImmUITreeNode") are always known.
class VORHOST_API VORInterfaceRegistry {
 public:
  // The IID of the interface named name: 1 and *iid set, or 0 with *iid untouched when unknown
  // (or when an argument is null).
  static int Find(const char* name, IID* iid);
  // Declares another interface name. Registering a known name again replaces its IID.
  static void Register(const char* name, const IID& iid);
};

#endif
