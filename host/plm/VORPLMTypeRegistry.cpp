#include "VORPLMTypeRegistry.h"

#include "VORHostInternal.h"

namespace {

HRESULT Declare(const char* typeName, bool isCore, int coreTypeValue) {
  if (!typeName || !*typeName) return E_FAIL;
  vor_internal::PLMTypeDeclaration& declaration = vor_internal::Core().plmTypes[typeName];
  declaration.isCore = isCore;
  declaration.coreTypeValue = isCore ? coreTypeValue : 0;
  return S_OK;
}

}  // namespace

HRESULT VORPLMTypeRegistry::DeclareCoreType(const char* typeName, int coreTypeValue) {
  return Declare(typeName, true, coreTypeValue);
}

HRESULT VORPLMTypeRegistry::DeclareType(const char* typeName) {
  return Declare(typeName, false, 0);
}

int VORPLMTypeRegistry::Lookup(const char* typeName, int* isCore, int* coreTypeValue) {
  if (!typeName) return 0;
  const auto& types = vor_internal::Core().plmTypes;
  auto found = types.find(typeName);
  if (found == types.end()) return 0;
  if (isCore) *isCore = found->second.isCore ? 1 : 0;
  if (coreTypeValue && found->second.isCore) *coreTypeValue = found->second.coreTypeValue;
  return 1;
}
