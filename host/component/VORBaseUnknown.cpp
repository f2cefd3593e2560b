#include "VORBaseUnknown.h"

#include "VORComponentAllocator.h"
#include "VORHost.h"
#include "VORHostInternal.h"
#include "VORMetaClass.h"
#include "VOROutOfLine.h"

const IID IID_VORBaseUnknown = vor_internal::GuidFromName("VORBaseUnknown");

VORBaseUnknown::VORBaseUnknown() : _refCount(1) {
  vor_internal::NoteComponentMade(this);
}

VORBaseUnknown::~VORBaseUnknown() {
  vor_internal::NoteComponentGone(this);
}

namespace {

// QueryInterface's answer with the component itself.
VOR_OUT_OF_LINE HRESULT GiveItself(VORBaseUnknown* component, void** out) {
  component->AddRef();
  *out = component;
  return S_OK;
}

// Apart from Release: a Release that leaves references only counts down.
VOR_OUT_OF_LINE ULONG DestroyComponent(VORBaseUnknown* component) {
  delete component;
  return 0;
}

VOR_RARELY_RUN ULONG ReleaseWithoutReference() {
  // Typically a component that releases itself while it is being destroyed: deleting it again
  // would free it twice.
  VORHost::ReportFault("VORBaseUnknown::Release of a component that holds no reference");
  return 0;
}

}  // namespace

HRESULT VORBaseUnknown::QueryInterface(const IID& iid, void** out) {
  if (!out) return E_FAIL;
  // A refusal first, and at once: an object's own QueryInterface ends here for every interface
  // it does not have.
  if (!(iid == IID_VORBaseUnknown)) {
    *out = nullptr;
    return E_FAIL;
  }
  return GiveItself(this, out);
}

ULONG VORBaseUnknown::AddRef() {
  return ++_refCount;
}

ULONG VORBaseUnknown::Release() {
  if (_refCount == 0) return ReleaseWithoutReference();
  if (--_refCount == 0) return DestroyComponent(this);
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
