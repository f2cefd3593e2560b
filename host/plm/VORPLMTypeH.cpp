#include "VORPLMTypeH.h"

#include "VORPLMTypeLookup.h"
#include "VORStringText.h"

// The reference host has one repository: the repository name is kept but does not change answers.
// The handle is made on every pick: its members share the arguments' text (by assignment) rather
// than copy it.
VORPLMTypeH::VORPLMTypeH(const VORPLMTypeId& type, const VORPLMRepositoryName& repository) {
  _type = type;
  _repository = repository;
}

HRESULT VORPLMTypeH::IsIRPCType(VORPLMCoreType& coreType) const {
  // _type.IsNull(), read in line.
  const VORString& name = _type.GetTypeName();
  if (!vor_internal::VORStringAccess::Text(name) || vor_internal::VORStringAccess::Length(name) == 0)
    return E_FAIL;
  int isCore = 0;
  int value = 0;
  if (!vor_internal::LookupPLMType(name, &isCore, &value) || !isCore) {
    return E_FAIL;
  }
  // VORPLMCoreType has int as its underlying type, so every declared value is representable.
  coreType = static_cast<VORPLMCoreType>(value);
  return S_OK;
}
