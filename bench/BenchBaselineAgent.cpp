/*
 * Accepts or refuses a path by testing one bit of a mask built from the name lists at
 * construction. CheckPath starts from refusal, lets a tree-node leaf lift it, then lets the core
 * type of the path's descriptor decide further. Only an accepted path reaches the host's own
 * check, whose answer is returned.
 */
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
      _hasSupported(supported && supported->Size() > 0),
      _hasNonSupported(nonSupported && nonSupported->Size() > 0),
      _supportedMask(MaskOf(supported)),
      _nonSupportedMask(MaskOf(nonSupported)) {
  AddElementType(VORIImmUITreeNode::ClassId());
}

unsigned BenchBaselineAgent::MaskOf(const VORListValVORString* names) {
  unsigned mask = 0;
  if (!names) return mask;
  // Bit positions follow BenchCoreTypeName's index, so a list naming only PLMPort (5) gives 1 << 5
  // = 32. A listed name outside the six sets no bit.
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
  // Without a descriptor, or when its type cannot be read, the leaf's answer stands.
  if (VORBaseUnknown* found = path->SearchInterface(IID_VORIZEPNavObjDesc)) {
    VORPLMID id;
    VORPLMTypeId type;
    if (SUCCEEDED(static_cast<VORIZEPNavObjDesc*>(found)->GetNavObjectID(id)) &&
        SUCCEEDED(id.GetType(type))) {
      // The type handle rather than VORPLMTypeRegistry::Lookup by text: the handle's lookup
      // uses what the host keeps with the type's string, the cheapest road to the integer.
      VORPLMCoreType core = PLMCoreReference;
      // A nonzero answer accepts the path whatever the lists hold.
      if (VORPLMTypeH(type, VORPLMRepositoryName_Null).IsIRPCType(core) != 0) {
        refused = false;
      } else {
        const int value = static_cast<int>(core);
        const unsigned bit = value >= 0 && value < 6 ? 1u << value : 0;
        // A supported list can only lift a refusal, so a tree-node leaf stays accepted, and it
        // outranks the non-supported list. Without one, the denied mask alone decides and can
        // refuse even a tree-node leaf. A value outside 0..5 has bit 0 and matches neither mask.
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
