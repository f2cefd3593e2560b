#ifndef VORPLMTypeRegistry_h
#define VORPLMTypeRegistry_h

#include "VORHostExport.h"
#include "VORTypes.h"

// The host's registry of PLM types, part of the host-wide state (emptied by VORHost::Reset).
// A type is declared once: declaring a name again replaces its declaration.
class VORHOST_API VORPLMTypeRegistry {
 public:
  // Declares typeName a core type with the given value. Any int is accepted, also one outside
  // the six values of VORPLMCoreType, so that a caller can model an unexpected core type.
  // E_FAIL for a null or empty name.
  static HRESULT DeclareCoreType(const char* typeName, int coreTypeValue);
  // Declares typeName a type that is not a core type. E_FAIL for a null or empty name.
  static HRESULT DeclareType(const char* typeName);
  // Non-zero when the name is declared; *coreTypeValue (if not null) gets the value for a core
  // type, and *isCore (if not null) whether it is one.
  static int Lookup(const char* typeName, int* isCore, int* coreTypeValue);
};

#endif
