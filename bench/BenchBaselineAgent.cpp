#include "BenchBaselineAgent.h"

#include "BenchCoreTypeNames.h"
#include "VORIImmUITreeNode.h"
#include "VORIZEPNavObjDesc.h"
#include "VORPLMCoreType.h"
#include "VORPLMID.h"
#include "VORPLMRepositoryName.h"
#include "VORPLMTypeH.h"
#include "VORPLMTypeId.h"
#include "VORPathElement.h"

BenchBaselineAgent::BenchBaselineAgent(VORDialogBehavior behavior,
                                       const VORListValVORString* nonSupported,
                                       const VORListValVORString* supported)
    : VORPathElementAgent(VORString("ImmersiveObject"), VORIZEPNavObjDesc::ClassName(), behavior),
      _nonSupported(nonSupported),
      _supported(supported) {
  AddElementType(VORIImmUITreeNode::ClassId());
}

VORPathElement* BenchBaselineAgent::CheckPath(VORPathElement* path, int flag) {
  if (!path) return nullptr;
  path->InitToLeafElement();
  VORBaseUnknown* leaf = path->NextFatherElement();
  bool refused = true;
  if (leaf) {
    void* node = nullptr;
    if (SUCCEEDED(leaf->QueryInterface(IID_VORIImmUITreeNode, &node)) && node) {
      refused = false;
      static_cast<VORBaseUnknown*>(node)->Release();
    }
  }
  if (VORBaseUnknown* found = path->SearchInterface(IID_VORIZEPNavObjDesc)) {
    VORIZEPNavObjDesc* descriptor = static_cast<VORIZEPNavObjDesc*>(found);
    VORPLMID id;
    VORPLMTypeId type;
    if (SUCCEEDED(descriptor->GetNavObjectID(id)) && SUCCEEDED(id.GetType(type))) {
      VORPLMCoreType core = PLMCoreReference;
      if (VORPLMTypeH(type, VORPLMRepositoryName_Null).IsIRPCType(core) != 0) {
        refused = false;
      } else {
        const VORString* name = BenchCoreTypeName(core);
        if (_supported && _supported->Size() > 0) {
          if (name && _supported->Locate(*name, 1)) refused = false;
        } else if (!_nonSupported || _nonSupported->Size() <= 0) {
          refused = false;
        } else {
          refused = name && _nonSupported->Locate(*name, 1) != 0;
        }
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
