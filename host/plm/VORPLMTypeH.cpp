#include "VORPLMTypeH.h"

#include "VORHostInternal.h"
#include "VOROutOfLine.h"
#include "VORPLMTypeLookup.h"
#include "VORStringText.h"

namespace {

// The registry's answer for a non-empty name.
VOR_OUT_OF_LINE HRESULT CoreTypeOf(const VORString& name, VORPLMCoreType& coreType) {
  int isCore = 0;
  int value = 0;
  if (!vor_internal::LookupPLMType(name, &isCore, &value) || !isCore) return E_FAIL;
  // VORPLMCoreType has int as its underlying type, so every declared value is representable.
  coreType = static_cast<VORPLMCoreType>(value);
  return S_OK;
}

}  // namespace

HRESULT VORPLMTypeH::IsIRPCType(VORPLMCoreType& coreType) const {
  // _type.IsNull(), read in line.
  const VORString& name = _type.GetTypeName();
  if (!vor_internal::VORStringAccess::Text(name) || vor_internal::VORStringAccess::Length(name) == 0)
    return E_FAIL;
  // The answer the registry keeps with the name's text, at once; anything else asks it.
  const vor_internal::PLMTypeDeclaration* kept = vor_internal::KeptPLMType(name);
  if (!kept) return CoreTypeOf(name, coreType);
  if (!kept->isCore) return E_FAIL;
  coreType = static_cast<VORPLMCoreType>(kept->coreTypeValue);
  return S_OK;
}
