#ifndef VORBaseUnknown_h
#define VORBaseUnknown_h

// The component layer: reference-counted components with interfaces and meta-classes, the
// component allocator and its live count, GUIDs, the interface registry, strings and the 1-based
// lists. It knows nothing of PLM, events, editors or commands.

#include <cstddef>

#include "VORGuid.h"
#include "VORHostExport.h"
#include "VORTypes.h"

class VORMetaClass;

extern VORHOST_API const IID IID_VORBaseUnknown;

// The reference-counted component of the host.
//
// A fresh component holds one reference, which belongs to whoever built it; the last Release
// destroys it. Components that are commands are owned by the command engine instead (see
// VORCommand). Components are allocated with the class-level operator new below, which never
// throws: on failure it returns null and no constructor runs.
class VORHOST_API VORBaseUnknown {
 public:
  VORBaseUnknown();
  virtual ~VORBaseUnknown();

  VORBaseUnknown(const VORBaseUnknown&) = delete;
  VORBaseUnknown& operator=(const VORBaseUnknown&) = delete;

  // Gives in *out a pointer for the interface iid, carrying a reference the caller releases, and
  // S_OK; or E_FAIL with *out set to null. The base answers IID_VORBaseUnknown with itself.
  // A null out gives E_FAIL.
  virtual HRESULT QueryInterface(const IID& iid, void** out);
  virtual ULONG AddRef();
  // Drops one reference; the last one destroys the component. Releasing a component that holds no
  // reference is a programming error: it is reported to the host's fault counter and ignored.
  virtual ULONG Release();

  // The implementation object behind this component, borrowed; null when there is none.
  // The argument is reserved and must be 0. The base has none.
  virtual VORBaseUnknown* GetImpl(int reserved = 0);

  // Type queries through the class's meta-class.
  virtual VORMetaClass* GetMetaObject() const;
  virtual const char* IsA() const;
  virtual int IsAKindOf(const char* className) const;
  static VORMetaClass* MetaObject();
  static const char* ClassName();
  static const GUID& ClassId();

  // The number of references held now (for tests and diagnostics).
  ULONG GetRefCount() const { return _refCount; }

  // The host's component allocator: null on failure (including an injected one), never throws.
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* p) noexcept;

 private:
  ULONG _refCount;
};

#endif
