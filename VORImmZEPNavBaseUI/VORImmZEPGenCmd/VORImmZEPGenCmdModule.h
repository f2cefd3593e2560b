#ifndef VORImmZEPGenCmdModule_h
#define VORImmZEPGenCmdModule_h

// Module-wide state of the plug-in, shared by its commands. Internal: nothing here is exported.
// Every access comes from the host's user-interface thread, so there is no lock.

#include "VORImmZEPGenCmdExport.h"
#include "VORString.h"

// The editor's default command name as last saved or put back by a VORImmCmdBase; the null
// string from load until the first save, and again after a put-back of a null name.
extern VORString SavedDefaultCommand;

// The names of the six PLM core types, indexed by their VORPLMCoreType value. Read-only.
const int CoreTypeNameCount = 6;
extern const VORString CoreTypeNameTable[CoreTypeNameCount];

// The table's name for coreTypeValue, borrowed; null for a value outside 0..5 (the table is never
// read past its ends).
inline const VORString* FindCoreTypeName(int coreTypeValue) {
  if (coreTypeValue < 0 || coreTypeValue >= CoreTypeNameCount) return nullptr;
  return &CoreTypeNameTable[coreTypeValue];
}

// Tells a host that the module is one of this family; always 1.
extern "C" VORIMMZEPGENCMD_API int MORVANE_OLMA_INTERNAL_VORImmZEPGenCmd();

#endif
