#include "VORPathElementAgent.h"

#include "VORBaseUnknown_var.h"
#include "VORDialogInternal.h"
#include "VORInterfaceRegistry.h"
#include "VORMetaClass.h"
#include "VOROutOfLine.h"
#include "VORPathElement.h"
#include "VORPathSearchMemo.h"
#include "VORSO.h"
#include "VORValueMemory.h"

namespace {

// Whether object implements type: as an interface it answers, or as its class or a base.
bool Implements(VORBaseUnknown* object, const GUID& type) {
  if (!object) return false;
  void* out = nullptr;
  if (SUCCEEDED(object->QueryInterface(type, &out)) && out) {
    static_cast<VORBaseUnknown*>(out)->Release();
    return true;
  }
  int depth = 0;
  for (VORMetaClass* meta = object->GetMetaObject(); meta && depth < 64;
       meta = meta->GetBaseMetaObject(), ++depth)
    if (meta->GetClassId() == type) return true;
  return false;
}

// The object nearest the leaf that implements one of the types, borrowed; walks by position so
// that the path's cursor stays where its owner left it.
VORBaseUnknown* NearestTyped(const vor_internal::ValueVector<GUID>& types, VORPathElement* path) {
  for (int i = path->GetSize() - 1; i >= 0; --i) {
    VORBaseUnknown* object = (*path)[i];
    for (const GUID& type : types)
      if (Implements(object, type)) return object;
  }
  return nullptr;
}

// The base check by the walk, apart from the check: a path the check answers at once costs
// nothing of the walk.
VOR_OUT_OF_LINE VORPathElement* CheckByWalk(const vor_internal::ValueVector<GUID>& types,
                                                      VORPathElement* path) {
  return NearestTyped(types, path) ? path : nullptr;
}

}  // namespace

VORBaseUnknown* vor_engine::ElementValueOf(const VORPathElementAgent* agent, VORPathElement* path) {
  if (!agent || !path) return nullptr;
  VORBaseUnknown* typed = NearestTyped(agent->GetPathData()->elementTypes, path);
  return typed ? typed : path->GetLeaf();
}

VORPathElementAgent::VORPathElementAgent(const VORString& identifier, const char* elementType,
                                         VORDialogBehavior behavior)
    : VORDialogAgent(identifier, behavior),
      _path(vor_internal::NewValue<PathData>("VORPathElementAgent")) {
  GetDialogData()->pathAgent = true;
  IID iid;
  if (elementType && VORInterfaceRegistry::Find(elementType, &iid)) AddElementType(iid);
}

VORPathElementAgent::~VORPathElementAgent() {
  PathData* p = _path;
  if (p->value) p->value->Release();
  if (p->values) p->values->Release();
  _path = nullptr;
  vor_internal::DeleteValue(p);
}

VOR_DEFINE_META_CLASS(VORPathElementAgent, VORDialogAgent::MetaObject(), "VORNull", "VORHost")

void VORPathElementAgent::AddElementType(const GUID& classId) {
  if (classId == GUID_NULL || vor_engine::Contains(_path->elementTypes, classId)) return;
  _path->elementTypes.push_back(classId);
}

int VORPathElementAgent::GetElementTypeCount() const {
  return static_cast<int>(_path->elementTypes.size());
}

VORPathElement* VORPathElementAgent::CheckPath(VORPathElement* path, int) {
  if (!path) return nullptr;
  // A derived check that has just found one of the element types on this path by SearchInterface
  // has answered the walk below.
  const vor_internal::ValueVector<GUID>& types = _path->elementTypes;
  if (VORPathSearchMemo::TakeFound(path, types.data(), types.data() + types.size()))
    return path;
  return CheckByWalk(types, path);
}

VORBaseUnknown* VORPathElementAgent::GetElementValue() const {
  return _path->value;
}

VORSO* VORPathElementAgent::GetListOfValues() const {
  return _path->values;
}

int VORPathElementAgent::OfferPath(VORPathElement* path, int flag) {
  if (!path) return 0;
  VORBaseUnknown_var hold(path);  // the check may drop the offerer's reference
  VORPathElement* accepted = CheckPath(path, flag);
  if (!accepted) {
    vor_engine::ReportForAgent(VORHostEvent_PathRefused, this);
    return 0;
  }
  vor_engine::ReportForAgent(VORHostEvent_PathAccepted, this);
  VORBaseUnknown* value = vor_engine::ElementValueOf(this, accepted);
  if (value)
    ValuateWithValue(value);
  else
    Accept();  // an empty path that a derived check let through: valuated without a value
  return 1;
}

void VORPathElementAgent::ValuateWithValue(VORBaseUnknown* value) {
  if (!value) return;
  value->AddRef();
  if (_path->value) _path->value->Release();
  if (_path->values) _path->values->Release();
  _path->value = value;
  _path->values = nullptr;
  VORDialogAgent::Accept();
}

void VORPathElementAgent::ValuateWithSet(VORSO* paths) {
  if (!paths) return;
  paths->AddRef();
  if (_path->value) _path->value->Release();
  if (_path->values) _path->values->Release();
  _path->value = nullptr;
  _path->values = paths;
  VORDialogAgent::Accept();
}

void VORPathElementAgent::InitializeAcquisition() {
  if (_path->value) _path->value->Release();
  if (_path->values) _path->values->Release();
  _path->value = nullptr;
  _path->values = nullptr;
  VORDialogAgent::InitializeAcquisition();
}

const char* VORPathElementAgent::GetResourceFilename(int index) const {
  return index <= 0 ? ClassName() : VORDialogAgent::GetResourceFilename(index - 1);
}
