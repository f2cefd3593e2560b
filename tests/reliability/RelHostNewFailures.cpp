#include "RelHostNewFailures.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "VORHost.h"

namespace {

bool gWatching = false;
long gCalls = 0;
long gFailAt = 0;
bool gInside = false;  // the check itself may allocate (the unwinder's first use)

const void* BaseOf(const void* address) {
  Dl_info info;
  return dladdr(address, &info) ? info.dli_fbase : nullptr;
}

const void* HostBase() {
  static const void* base = BaseOf(reinterpret_cast<const void*>(&VORHost::Reset));
  return base;
}
const void* RuntimeBase() {
  static const void* base = BaseOf(reinterpret_cast<const void*>(&std::terminate));
  return base;
}

// The caller of operator new decides, unless it lies in the C++ runtime (a string grows inside
// it on behalf of its owner): then the first caller above it outside the runtime does.
bool CalledByTheHost(const void* caller) {
  const void* base = BaseOf(caller);
  if (base != RuntimeBase()) return base == HostBase();
  void* frames[16];
  int n = backtrace(frames, 16);
  int i = 0;
  while (i < n && frames[i] != caller) ++i;
  for (++i; i < n; ++i) {
    base = BaseOf(frames[i]);
    if (base != RuntimeBase()) return base == HostBase();
  }
  return false;
}

// REL_TRACE_HOST_NEW=1 prints, for each call the host makes, the offset of its first frame in
// the host's library (addr2line -f -C -e libVORHost.so OFFSET names it): where to route next.
const bool gTrace = std::getenv("REL_TRACE_HOST_NEW") != nullptr;

void TraceHostFrame() {
  void* frames[16];
  int n = backtrace(frames, 16);
  for (int i = 0; i < n; ++i) {
    if (BaseOf(frames[i]) != HostBase()) continue;
    std::fprintf(stderr, "host new from 0x%zx\n",
                 static_cast<std::size_t>(static_cast<const char*>(frames[i]) -
                                          static_cast<const char*>(HostBase())));
    return;
  }
}

void* Allocate(std::size_t size, const void* caller) {
  if (gWatching && !gInside) {
    gInside = true;
    bool host = CalledByTheHost(caller);
    gInside = false;
    if (host && gTrace) TraceHostFrame();
    if (host && ++gCalls == gFailAt) throw std::bad_alloc();
  }
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

// Loads the unwinder before the first watched allocation.
const bool gPrimed = [] {
  void* frames[2];
  backtrace(frames, 2);
  HostBase();
  RuntimeBase();
  return true;
}();

}  // namespace

namespace reliability {

void RelHostNewFailures::Watch(long n) {
  gCalls = 0;
  gFailAt = n > 0 ? n : 0;
  gWatching = true;
}

long RelHostNewFailures::Stop() {
  gWatching = false;
  gFailAt = 0;
  return gCalls;
}

}  // namespace reliability

// Every form that the host's code reaches, and the deletes that match them.
void* operator new(std::size_t size) {
  return Allocate(size, __builtin_return_address(0));
}
void* operator new[](std::size_t size) {
  return Allocate(size, __builtin_return_address(0));
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
