/*
 * Keeps PLM type declarations in the host core's plmTypes table. Both declaring calls go through
 * Declare, and both lookups, by C string or by VORString, end in Answer, so they report results
 * alike.
 */
#include "VORPLMTypeRegistry.h"

#include "VORHostInternal.h"
#include "VORPLMTypeLookup.h"

namespace {

HRESULT Declare(const char* typeName, bool isCore, int coreTypeValue) {
  if (!typeName || !*typeName) return E_FAIL;
  vor_internal::PLMTypeDeclaration& declaration = vor_internal::Core().plmTypes.Insert(typeName);
  declaration.isCore = isCore;
  // Written for a non-core type too, so redeclaring a core type leaves no old value.
  declaration.coreTypeValue = isCore ? coreTypeValue : 0;
  return S_OK;
}

// An undeclared name leaves both outputs untouched; a non-core one sets only *isCore, so
// *coreTypeValue keeps what the caller had.
int Answer(const vor_internal::PLMTypeDeclaration* found, int* isCore, int* coreTypeValue) {
  if (!found) return 0;
  if (isCore) *isCore = found->isCore ? 1 : 0;
  if (coreTypeValue && found->isCore) *coreTypeValue = found->coreTypeValue;
  return 1;
}

}  // namespace

HRESULT VORPLMTypeRegistry::DeclareCoreType(const char* typeName, int coreTypeValue) {
  return Declare(typeName, true, coreTypeValue);
}

HRESULT VORPLMTypeRegistry::DeclareType(const char* typeName) {
  return Declare(typeName, false, 0);
}

int VORPLMTypeRegistry::Lookup(const char* typeName, int* isCore, int* coreTypeValue) {
  return Answer(vor_internal::Core().plmTypes.Find(typeName), isCore, coreTypeValue);
}

int vor_internal::LookupPLMType(const VORString& typeName, int* isCore, int* coreTypeValue) {
  return Answer(vor_internal::Core().plmTypes.Find(typeName), isCore, coreTypeValue);
}
