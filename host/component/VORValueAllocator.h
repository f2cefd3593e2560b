#ifndef VORValueAllocator_h
#define VORValueAllocator_h

#include <cstddef>

#include "VORHostExport.h"

// The one allocator of the host's value types (VORString, the VORList* types) and of the host's
// containers behind the calls modules make.
//
// Policy: allocation is infallible. Allocate never gives null and never throws: memory it cannot
// get ends the process at once, with one line on stderr naming what could not be allocated and
// how many bytes, then abort(). Modules are built without exceptions and run no cleanup when one
// unwinds through them, so an exception would leave leaked references and half-built objects; a
// value type with no error channel (a copy, an append) has no other defined outcome. Components
// (VORBaseUnknown's operator new) are not under this policy: they give null when memory is short.
//
// Single-threaded, like the whole host.
class VORHOST_API VORValueAllocator {
 public:
  // Never null; what names the allocation in the message ("VORString", ...).
  static void* Allocate(std::size_t bytes, const char* what) noexcept;
  static void Free(void* p) noexcept;
  // Prints "VORHost: out of memory: cannot allocate <bytes> bytes for <what>" and aborts.
  [[noreturn]] static void OutOfMemory(std::size_t bytes, const char* what) noexcept;

  // For tests that sweep the allocations of a road: Allocate calls since the program started,
  // and a one-shot failure of the n-th next one (n = 1: the very next one; 0 cancels), which ends
  // the process exactly like a real shortage.
  static long AllocationCount();
  static void FailNthAllocation(long n);
};

#endif
