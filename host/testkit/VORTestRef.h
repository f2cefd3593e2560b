#ifndef VORTestRef_h
#define VORTestRef_h

// Adopts the reference a creation gave (a fresh component, a SearchInterface or QueryInterface
// result) and releases it when it goes out of scope, so that a test cannot forget it.
// Unlike VORBaseUnknown_var it adds no reference of its own when made from a pointer.
template <class T>
class VORTestRef {
 public:
  VORTestRef() : _p(nullptr) {}
  explicit VORTestRef(T* adopted) : _p(adopted) {}
  VORTestRef(VORTestRef&& other) noexcept : _p(other._p) { other._p = nullptr; }
  VORTestRef& operator=(VORTestRef&& other) noexcept {
    if (this != &other) Reset(other.Detach());
    return *this;
  }
  VORTestRef(const VORTestRef&) = delete;
  VORTestRef& operator=(const VORTestRef&) = delete;
  ~VORTestRef() { Reset(nullptr); }

  // Borrowed; the holder keeps its reference.
  T* Get() const { return _p; }
  T* operator->() const { return _p; }
  T& operator*() const { return *_p; }
  explicit operator bool() const { return _p != nullptr; }

  // Releases the held reference (if any) and adopts adopted.
  void Reset(T* adopted) {
    T* old = _p;
    _p = adopted;
    if (old) old->Release();
  }
  // Gives the reference to the caller, who releases it.
  T* Detach() {
    T* p = _p;
    _p = nullptr;
    return p;
  }

 private:
  T* _p;
};

#endif
