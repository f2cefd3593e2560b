#ifndef VORBaseUnknown_var_h
#define VORBaseUnknown_var_h

#include "VORBaseUnknown.h"
#include "VORHostExport.h"

// A handle that holds one reference on a component while it lives. Made from a pointer, it adds a
// reference of its own (the caller keeps its own reference); destroyed or reassigned, it releases.
class VORHOST_API VORBaseUnknown_var {
 public:
  VORBaseUnknown_var() : _p(nullptr) {}
  VORBaseUnknown_var(VORBaseUnknown* p) : _p(p) {  // NOLINT: implicit like the host's handles
    if (_p) _p->AddRef();
  }
  VORBaseUnknown_var(const VORBaseUnknown_var& other) : _p(other._p) {
    if (_p) _p->AddRef();
  }
  VORBaseUnknown_var(VORBaseUnknown_var&& other) noexcept : _p(other._p) { other._p = nullptr; }
  ~VORBaseUnknown_var() {
    if (_p) _p->Release();
  }
  VORBaseUnknown_var& operator=(const VORBaseUnknown_var& other) { return *this = other._p; }
  VORBaseUnknown_var& operator=(VORBaseUnknown_var&& other) noexcept {
    if (this != &other) {
      VORBaseUnknown* old = _p;
      _p = other._p;
      other._p = nullptr;
      if (old) old->Release();
    }
    return *this;
  }
  VORBaseUnknown_var& operator=(VORBaseUnknown* p) {
    if (p) p->AddRef();
    VORBaseUnknown* old = _p;
    _p = p;
    if (old) old->Release();
    return *this;
  }

  // Borrowed; the handle keeps its reference.
  VORBaseUnknown* Get() const { return _p; }
  VORBaseUnknown* operator->() const { return _p; }
  operator VORBaseUnknown*() const { return _p; }  // NOLINT: implicit like the host's handles
  bool IsNull() const { return _p == nullptr; }
  bool operator!() const { return _p == nullptr; }

 private:
  VORBaseUnknown* _p;
};

#endif
