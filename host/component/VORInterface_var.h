#ifndef VORInterface_var_h
#define VORInterface_var_h

#include "VORBaseUnknown.h"
#include "VORBaseUnknown_var.h"

// A handle on one interface of a component. Made from a pointer or a handle, it asks the object
// for the interface I (identified by I::ClassId()) and holds the reference QueryInterface gave; it
// is null exactly when the object is null or does not implement I.
template <class I>
class VORInterface_var {
 public:
  VORInterface_var() : _p(nullptr) {}
  explicit VORInterface_var(VORBaseUnknown* object) : _p(Query(object)) {}
  explicit VORInterface_var(const VORBaseUnknown_var& handle) : _p(Query(handle.Get())) {}
  VORInterface_var(const VORInterface_var& other) : _p(other._p) {
    if (_p) _p->AddRef();
  }
  VORInterface_var& operator=(const VORInterface_var& other) {
    if (other._p) other._p->AddRef();
    I* old = _p;
    _p = other._p;
    if (old) old->Release();
    return *this;
  }
  ~VORInterface_var() {
    if (_p) _p->Release();
  }

  I* Get() const { return _p; }
  I* operator->() const { return _p; }
  bool IsNull() const { return _p == nullptr; }
  bool operator!() const { return _p == nullptr; }
  explicit operator bool() const { return _p != nullptr; }

 private:
  static I* Query(VORBaseUnknown* object) {
    void* out = nullptr;
    if (!object || FAILED(object->QueryInterface(I::ClassId(), &out))) return nullptr;
    return static_cast<I*>(out);
  }
  I* _p;
};

#endif
