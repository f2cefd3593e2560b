#include "VORImmObjectDescAgent.h"

#include <cstdio>
#include <new>

#include "VORBaseUnknown_var.h"
#include "VOREventStream.h"
#include "VORIImmUITreeNode.h"
#include "VORIZEPNavObjDesc.h"
#include "VORImmZEPGenCmdModule.h"
#include "VORMetaClass.h"
#include "VORPLMCoreType.h"
#include "VORPLMID.h"
#include "VORPLMRepositoryName.h"
#include "VORPLMTypeH.h"
#include "VORPLMTypeId.h"
#include "VORPathElement.h"
#include "VORSO.h"

VORMetaClass* VORImmObjectDescAgent::meta_object = nullptr;

namespace {

// Stands in the agent for a list it was given but could not keep (its copy could not be
// allocated). Such a list refuses every path that the lost names could have refused: as supported
// names it lists nothing, as non-supported names it lists everything. Never deleted, never
// appended to. Built at load, so that marking a list lost allocates nothing.
VORListValVORString LostNameList;
VORListValVORString* LostNames() {
  return &LostNameList;
}

void DeleteNames(VORListValVORString*& field) {
  if (field != LostNames()) delete field;
  field = nullptr;
}

// A copy of names that the agent owns, or null for a null or empty list; LostNames() when the
// copy cannot be allocated, which the transcript is told.
VORListValVORString* CopyOfNonEmpty(const VORListValVORString* names, const VORString& identifier,
                                    const char* whichList) {
  if (!names || names->Size() <= 0) return nullptr;
  VORListValVORString* copy = new (std::nothrow) VORListValVORString(*names);
  if (copy) return copy;
  char detail[128];  // no allocation on the way to say that one failed
  std::snprintf(detail, sizeof detail,
                "out of memory: %s type list not kept; every path it could refuse is refused",
                whichList);
  VOREventStream::Publish(VORHostEvent_Report, 0, identifier.ConvertToChar(), detail);
  return LostNames();
}

HRESULT AppendTypeNames(VORListValVORString*& field, const VORListValVORString* names) {
  if (!names) return E_FAIL;
  if (names->Size() <= 0) return S_OK;
  // Names added to a lost list cannot be told from the lost ones: it stays as it is.
  if (field == LostNames()) return E_FAIL;
  if (field) {
    field->Append(*names);
    return S_OK;
  }
  field = new (std::nothrow) VORListValVORString(*names);
  return field ? S_OK : E_FAIL;
}

// A name outside the table (null) is found in no list.
bool IsListed(const VORListValVORString& list, const VORString* name) {
  return name && list.Locate(*name, 1) != 0;
}

// What a descriptor's core type makes of a path: taken or refused whatever its leaf is, or left to
// the tree-node test (an identifier or a type that cannot be read, a supported list that does not
// hold the name). A type that is not a core type takes the path without looking at the lists.
enum class Verdict { Taken, Refused, LeafDecides };

Verdict FilterByCoreType(VORIZEPNavObjDesc& descriptor, const VORListValVORString* supported,
                         const VORListValVORString* nonSupported) {
  VORPLMID id;
  if (FAILED(descriptor.GetNavObjectID(id))) return Verdict::LeafDecides;
  VORPLMTypeId type;
  if (FAILED(id.GetType(type))) return Verdict::LeafDecides;
  VORPLMCoreType coreType = PLMCoreReference;
  VORPLMTypeH typeHandle(type, VORPLMRepositoryName_Null);
  if (typeHandle.IsIRPCType(coreType) != 0) return Verdict::Taken;

  const VORString* name = FindCoreTypeName(static_cast<int>(coreType));

  // The agent keeps no empty list (CopyOfNonEmpty, AppendTypeNames): a list it holds has names.
  // A supported list decides alone, and only ever in favour of the path.
  if (supported == LostNames()) return Verdict::LeafDecides;
  if (supported) return IsListed(*supported, name) ? Verdict::Taken : Verdict::LeafDecides;
  if (nonSupported == LostNames()) return Verdict::Refused;
  if (!nonSupported) return Verdict::Taken;
  // The non-supported list overrides the tree-node test either way.
  return IsListed(*nonSupported, name) ? Verdict::Refused : Verdict::Taken;
}

// A tree node by the interface of the object itself.
bool IsTreeNode(VORBaseUnknown* object) {
  if (!object) return false;
  VORIImmUITreeNode_var node(object);
  return !node.IsNull();
}

}  // namespace

VORImmObjectDescAgent::VORImmObjectDescAgent(const VORString& identifier,
                                             VORDialogBehavior behavior,
                                             const VORListValVORString* nonSupportedTypes,
                                             const VORListValVORString* supportedTypes)
    : VORPathElementAgent(identifier, VORIZEPNavObjDesc::ClassName(), behavior),
      NonSupportedTypes(nullptr),
      SupportedTypes(nullptr) {
  AddElementType(VORIImmUITreeNode::ClassId());
  NonSupportedTypes = CopyOfNonEmpty(nonSupportedTypes, identifier, "non-supported");
  SupportedTypes = CopyOfNonEmpty(supportedTypes, identifier, "supported");
}

VORImmObjectDescAgent::~VORImmObjectDescAgent() {
  DeleteNames(NonSupportedTypes);
  DeleteNames(SupportedTypes);
}

VORPathElement* VORImmObjectDescAgent::CheckPath(VORPathElement* path, int flag) {
  if (!path) return nullptr;

  path->InitToLeafElement();
  VORBaseUnknown* leaf = path->NextFatherElement();

  // The descriptor may sit anywhere on the path, and is looked for whatever the leaf is. The leaf
  // is asked whether it is a tree node only when the descriptor leaves the answer to it: most
  // picks are decided by their core type alone, and the question costs a call into the object.
  Verdict verdict = Verdict::LeafDecides;
  VORBaseUnknown* found = path->SearchInterface(IID_VORIZEPNavObjDesc);
  if (found) {
    verdict = FilterByCoreType(*static_cast<VORIZEPNavObjDesc*>(found), SupportedTypes,
                               NonSupportedTypes);
    found->Release();
  }
  if (verdict == Verdict::Refused) return nullptr;
  if (verdict == Verdict::LeafDecides && !IsTreeNode(leaf)) return nullptr;
  return VORPathElementAgent::CheckPath(path, flag);
}

HRESULT VORImmObjectDescAgent::GetImmObjectDescSelected(VORListValVORBaseUnknown_var*& list) {
  if (!list) return E_FAIL;

  // A single value is tested for the descriptor first, then for the tree node.
  VORBaseUnknown* value = GetElementValue();
  if (value) {
    VORBaseUnknown_var handle(value);
    void* descriptor = nullptr;
    if (SUCCEEDED(handle->QueryInterface(IID_VORIZEPNavObjDesc, &descriptor))) {
      list->Append(handle);
      if (descriptor) static_cast<VORBaseUnknown*>(descriptor)->Release();
      return S_OK;
    }
    if (!IsTreeNode(handle)) return E_FAIL;
    list->Append(handle);
    return S_OK;
  }

  // Each path of a set is tested for a tree-node leaf first, then for a descriptor.
  VORSO* values = GetListOfValues();
  if (!values) return E_FAIL;
  const int size = values->GetSize();
  for (int position = 0; position < size; ++position) {
    VORPathElement* path = (*values)[position];
    if (!path) continue;
    path->InitToLeafElement();
    VORBaseUnknown* leaf = path->NextFatherElement();
    if (!leaf) continue;
    if (IsTreeNode(leaf)) {
      list->Append(VORBaseUnknown_var(leaf));
      continue;
    }
    VORBaseUnknown* descriptor = path->SearchInterface(IID_VORIZEPNavObjDesc);
    if (descriptor) {
      list->Append(VORBaseUnknown_var(descriptor));
      descriptor->Release();  // the list holds a reference of its own
    }
  }
  return S_OK;
}

HRESULT VORImmObjectDescAgent::SetNonSupportedType(const VORListValVORString* names) {
  return AppendTypeNames(NonSupportedTypes, names);
}

HRESULT VORImmObjectDescAgent::SetSupportedType(const VORListValVORString* names) {
  return AppendTypeNames(SupportedTypes, names);
}

VORMetaClass* VORImmObjectDescAgent::MetaObject() {
  if (!meta_object) {
    meta_object = fct_RetrieveMetaObject("VORImmObjectDescAgent", TypeOfClass_Implementation,
                                         VORPathElementAgent::MetaObject(), "VORNull",
                                         "VORImmZEPNavBaseUI", sizeof(VORImmObjectDescAgent));
  }
  return meta_object;
}

const GUID& VORImmObjectDescAgent::ClassId() {
  VORMetaClass* meta = MetaObject();
  return meta ? meta->GetClassId() : GUID_NULL;
}

const char* VORImmObjectDescAgent::ClassName() {
  VORMetaClass* meta = MetaObject();
  return meta ? meta->GetClassName() : "VORImmObjectDescAgent";
}

VORMetaClass* VORImmObjectDescAgent::GetMetaObject() const {
  return MetaObject();
}

const char* VORImmObjectDescAgent::IsA() const {
  return ClassName();
}

int VORImmObjectDescAgent::IsAKindOf(const char* className) const {
  VORMetaClass* meta = MetaObject();
  return meta ? meta->IsAKindOf(className) : 0;
}

VORBaseUnknown* VORImmObjectDescAgent::CreateItself() {
  return nullptr;
}
