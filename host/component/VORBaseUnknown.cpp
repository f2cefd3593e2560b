#include "VORBaseUnknown.h"

#include "VORComponentAllocator.h"
#include "VORHost.h"
#include "VORHostInternal.h"
#include "VORMetaClass.h"

const IID IID_VORBaseUnknown = vor_internal::GuidFromName("VORBaseUnknown");

VORBaseUnknown::VORBaseUnknown() : _refCount(1) {}

VORBaseUnknown::~VORBaseUnknown() = default;

HRESULT VORBaseUnknown::QueryInterface(const IID& iid, void** out) {
  if (!out) return E_FAIL;
  if (iid == IID_VORBaseUnknown) {
    AddRef();
    *out = this;
    return S_OK;
  }
  *out = nullptr;
  return E_FAIL;
}

ULONG VORBaseUnknown::AddRef() {
  return ++_refCount;
}

ULONG VORBaseUnknown::Release() {
  if (_refCount == 0) {
    // Typically a component that releases itself while it is being destroyed: deleting it again
    // would free it twice.
    VORHost::ReportFault("VORBaseUnknown::Release of a component that holds no reference");
    return 0;
  }
  if (--_refCount == 0) {
    delete this;
    return 0;
  }
  return _refCount;
}

VORBaseUnknown* VORBaseUnknown::GetImpl(int /*reserved*/) {
  return nullptr;
}

VORMetaClass* VORBaseUnknown::GetMetaObject() const {
  return MetaObject();
}

const char* VORBaseUnknown::IsA() const {
  VORMetaClass* meta = GetMetaObject();
  return meta ? meta->GetClassName() : ClassName();
}

int VORBaseUnknown::IsAKindOf(const char* className) const {
  VORMetaClass* meta = GetMetaObject();
  return meta ? meta->IsAKindOf(className) : 0;
}

VORMetaClass* VORBaseUnknown::MetaObject() {
  static VORMetaClass* meta = fct_RetrieveMetaObject(
      ClassName(), TypeOfClass_Implementation, nullptr, nullptr, "VORHost", sizeof(VORBaseUnknown));
  return meta;
}

const char* VORBaseUnknown::ClassName() {
  return "VORBaseUnknown";
}

const GUID& VORBaseUnknown::ClassId() {
  return IID_VORBaseUnknown;
}

void* VORBaseUnknown::operator new(std::size_t size) noexcept {
  return VORComponentAllocator::Allocate(size);
}

void VORBaseUnknown::operator delete(void* p) noexcept {
  VORComponentAllocator::Free(p);
}
