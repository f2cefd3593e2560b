#include "VORPathElementAgent.h"

#include "VORBaseUnknown_var.h"
#include "VORDialogInternal.h"
#include "VORInterfaceRegistry.h"
#include "VORMetaClass.h"
#include "VORPathElement.h"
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

VORMetaClass* VORPathElementAgent::MetaObject() {
  static VORMetaClass* meta =
      fct_RetrieveMetaObject(ClassName(), TypeOfClass_Implementation, VORDialogAgent::MetaObject(),
                             "VORNull", "VORHost", sizeof(VORPathElementAgent));
  return meta;
}
VORMetaClass* VORPathElementAgent::GetMetaObject() const {
  return MetaObject();
}
const char* VORPathElementAgent::ClassName() {
  return "VORPathElementAgent";
}
const char* VORPathElementAgent::IsA() const {
  return ClassName();
}
int VORPathElementAgent::IsAKindOf(const char* className) const {
  VORMetaClass* meta = GetMetaObject();
  return meta ? meta->IsAKindOf(className) : 0;
}

void VORPathElementAgent::AddElementType(const GUID& classId) {
  if (classId == GUID_NULL || vor_engine::Contains(_path->elementTypes, classId)) return;
  _path->elementTypes.push_back(classId);
}

int VORPathElementAgent::GetElementTypeCount() const {
  return static_cast<int>(_path->elementTypes.size());
}

VORPathElement* VORPathElementAgent::CheckPath(VORPathElement* path, int) {
  if (!path) return nullptr;
  return NearestTyped(_path->elementTypes, path) ? path : nullptr;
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
