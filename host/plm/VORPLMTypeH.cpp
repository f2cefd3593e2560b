#include "VORPLMTypeH.h"

#include "VORPLMTypeLookup.h"

// The reference host has one repository: the repository name is kept but does not change answers.
// The handle is made on every pick: its members share the arguments' text (by assignment) rather
// than copy it.
VORPLMTypeH::VORPLMTypeH(const VORPLMTypeId& type, const VORPLMRepositoryName& repository) {
  _type = type;
  _repository = repository;
}

HRESULT VORPLMTypeH::IsIRPCType(VORPLMCoreType& coreType) const {
  if (_type.IsNull()) return E_FAIL;
  int isCore = 0;
  int value = 0;
  if (!vor_internal::LookupPLMType(_type.GetTypeName(), &isCore, &value) || !isCore) {
    return E_FAIL;
  }
  // VORPLMCoreType has int as its underlying type, so every declared value is representable.
  coreType = static_cast<VORPLMCoreType>(value);
  return S_OK;
}
