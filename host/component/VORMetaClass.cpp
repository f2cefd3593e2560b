/*
 * Creates class descriptions on demand and answers questions about them. fct_RetrieveMetaObject
 * keeps one per name in the host core's map, which owns it; callers get a plain pointer. Each
 * description links to its base, and IsAKindOf follows those links.
 */
#include "VORMetaClass.h"

#include <cstring>
#include <utility>

#include "VORHostInternal.h"
#include "VORValueMemory.h"

// The texts are copies: the module that registered the class may be unloaded while loaded code
// elsewhere still asks the meta-class for its name.
struct VORMetaClass::Data {
  vor_internal::ValueString className;
  vor_internal::ValueString lateName;
  vor_internal::ValueString framework;
  GUID classId;
  ENUMTypeOfClass kind;
  // Borrowed, not deleted with this description; it must stay valid because IsAKindOf walks
  // through it.
  VORMetaClass* base;
  std::size_t size;
};

// Null texts are stored as empty ones, and the identifier derives from the name alone.
VORMetaClass::VORMetaClass(const char* className, ENUMTypeOfClass kind, VORMetaClass* base,
                           const char* lateName, const char* framework, std::size_t size)
    : _d(vor_internal::NewValue<Data>(
          "VORMetaClass",
          Data{className ? className : "", lateName ? lateName : "", framework ? framework : "",
               VORGuidFromName(className), kind, base, size})) {}

VORMetaClass::~VORMetaClass() {
  vor_internal::DeleteValue(_d);
}

const char* VORMetaClass::GetClassName() const {
  return _d->className.c_str();
}
const GUID& VORMetaClass::GetClassId() const {
  return _d->classId;
}
ENUMTypeOfClass VORMetaClass::GetTypeOfClass() const {
  return _d->kind;
}
VORMetaClass* VORMetaClass::GetBaseMetaObject() const {
  return _d->base;
}
const char* VORMetaClass::GetFrameworkName() const {
  return _d->framework.c_str();
}
std::size_t VORMetaClass::GetInstanceSize() const {
  return _d->size;
}

// Compares text, not addresses, so a name held in another module matches too. With C based on B
// and B on A, asking C for "A" succeeds on the third turn, while asking A for "C" gives 0.
int VORMetaClass::IsAKindOf(const char* className) const {
  if (!className) return 0;
  // A base is fixed when its derived class is created, so the chain has no cycle.
  for (const VORMetaClass* m = this; m; m = m->_d->base) {
    if (m->_d->className == className) return 1;
  }
  return 0;
}

VORMetaClass* fct_RetrieveMetaObject(const char* className, ENUMTypeOfClass kind,
                                     VORMetaClass* base, const char* lateName,
                                     const char* framework, std::size_t size) {
  if (!className || !*className) return nullptr;
  auto& classes = vor_internal::Core().metaClasses;
  auto found = classes.find(className);
  if (found != classes.end()) return found->second.get();
  vor_internal::ValueUniquePtr<VORMetaClass> meta(vor_internal::NewValue<VORMetaClass>(
      "VORMetaClass", className, kind, base, lateName, framework, size));
  // Taken before the move below, which leaves meta null.
  VORMetaClass* result = meta.get();
  classes.emplace(className, std::move(meta));
  return result;
}
