#include "BenchBaselineAgent.h"

#include "BenchCoreTypeNames.h"
#include "VORIImmUITreeNode.h"
#include "VORIZEPNavObjDesc.h"
#include "VORPLMID.h"
#include "VORPLMTypeId.h"
#include "VORPLMTypeRegistry.h"
#include "VORPathElement.h"

BenchBaselineAgent::BenchBaselineAgent(VORDialogBehavior behavior,
                                       const VORListValVORString* nonSupported,
                                       const VORListValVORString* supported)
    : VORPathElementAgent(VORString("ImmersiveObject"), VORIZEPNavObjDesc::ClassName(), behavior),
      _hasSupported(supported && supported->Size() > 0),
      _hasNonSupported(nonSupported && nonSupported->Size() > 0),
      _supportedMask(MaskOf(supported)),
      _nonSupportedMask(MaskOf(nonSupported)) {
  AddElementType(VORIImmUITreeNode::ClassId());
}

unsigned BenchBaselineAgent::MaskOf(const VORListValVORString* names) {
  unsigned mask = 0;
  if (!names) return mask;
  for (int value = 0; value < 6; ++value)
    if (names->Locate(*BenchCoreTypeName(value), 1)) mask |= 1u << value;
  return mask;
}

VORPathElement* BenchBaselineAgent::CheckPath(VORPathElement* path, int flag) {
  if (!path) return nullptr;
  path->InitToLeafElement();
  VORBaseUnknown* leaf = path->NextFatherElement();
  bool refused = true;
  void* node = nullptr;
  if (leaf && SUCCEEDED(leaf->QueryInterface(IID_VORIImmUITreeNode, &node)) && node) {
    refused = false;
    static_cast<VORBaseUnknown*>(node)->Release();
  }
  if (VORBaseUnknown* found = path->SearchInterface(IID_VORIZEPNavObjDesc)) {
    VORPLMID id;
    VORPLMTypeId type;
    int isCore = 0, value = 0;
    if (SUCCEEDED(static_cast<VORIZEPNavObjDesc*>(found)->GetNavObjectID(id)) &&
        SUCCEEDED(id.GetType(type))) {
      if (type.IsNull() ||
          !VORPLMTypeRegistry::Lookup(type.GetTypeName().ConvertToChar(), &isCore, &value) ||
          !isCore) {
        refused = false;
      } else {
        const unsigned bit = value >= 0 && value < 6 ? 1u << value : 0;
        if (_hasSupported)
          refused = refused && !(_supportedMask & bit);
        else
          refused = _hasNonSupported && (_nonSupportedMask & bit);
      }
    }
    found->Release();
  }
  return refused ? nullptr : VORPathElementAgent::CheckPath(path, flag);
}

const VORListValVORString& BenchBaselineAgent::ActionOnly() {
  static const VORListValVORString list = [] {
    VORListValVORString l;
    l.Append(VORString("Action"));
    return l;
  }();
  return list;
}
