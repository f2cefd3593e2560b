#include "VORPartInfo.h"

#include "VORBaseUnknown.h"
#include "VORIZEPNavObjDesc.h"
#include "VORPLMCoreType.h"
#include "VORPLMID.h"
#include "VORPLMRepositoryName.h"
#include "VORPLMTypeH.h"
#include "VORPLMTypeId.h"
#include "VORPathElement.h"
#include "VORValueMemory.h"

HRESULT VORPartInfo::Describe(VORBaseUnknown* object, VORString* identity, VORString* typeName,
                              int* coreType) {
  if (identity) *identity = VORString("");
  if (typeName) *typeName = VORString("");
  if (coreType) *coreType = -1;
  void* out = nullptr;
  if (!object || FAILED(object->QueryInterface(IID_VORIZEPNavObjDesc, &out)) || !out)
    return E_FAIL;
  VORIZEPNavObjDesc* descriptor = static_cast<VORIZEPNavObjDesc*>(out);
  VORPLMID id;
  const HRESULT read = descriptor->GetNavObjectID(id);
  descriptor->Release();
  if (FAILED(read) || id.IsNull() || id.GetIdentity().IsNull()) return E_FAIL;
  if (identity) *identity = id.GetIdentity();
  VORPLMTypeId type;
  if (SUCCEEDED(id.GetType(type)) && !type.IsNull()) {
    if (typeName) *typeName = type.GetTypeName();
    VORPLMCoreType core = PLMCoreReference;
    if (coreType && VORPLMTypeH(type, VORPLMRepositoryName_Null).IsIRPCType(core) == S_OK)
      *coreType = static_cast<int>(core);
  }
  return S_OK;
}

VORString VORPartInfo::NameOf(VORBaseUnknown* object) {
  VORString identity;
  Describe(object, &identity, nullptr, nullptr);
  return identity;
}

VORString VORPartInfo::PathText(VORPathElement* path) {
  if (!path) return VORString("");
  vor_internal::ValueString text;
  for (int i = 0; i < path->GetSize(); ++i) {
    if (i) text += '/';
    const VORString name = NameOf((*path)[i]);
    text += name.IsNull() || name.GetLengthInChar() == 0 ? "?" : name.ConvertToChar();
  }
  return VORString(text.c_str());
}
