/*
 * Serves value allocations from malloc and ends the process when one fails. Allocate and
 * AllocateWithExtra share one call count and one armed failure, both updated before malloc is
 * tried, and their failures end in OutOfMemory. A terminate handler, installed during static
 * initialisation, reports a std::bad_alloc that nothing caught.
 */
#include "VORValueAllocator.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "VORValueMemory.h"

namespace {

long allocationCount = 0;
long failNthCountdown = 0;

std::terminate_handler previousTerminateHandler = nullptr;

// The backstop behind the host's noexcept entry points: a std::bad_alloc from a standard
// container inside the host ends the process with the same kind of line as Allocate.
[[noreturn]] void OnTerminate() {
  std::exception_ptr current = std::current_exception();
  if (current) {
    try {
      // Rethrowing reveals the exception's type; any other type is swallowed and goes on to the
      // previous handler.
      std::rethrow_exception(current);
    } catch (const std::bad_alloc&) {
      std::fprintf(stderr, "VORHost: out of memory: a host container could not allocate\n");
      std::fflush(stderr);
      std::abort();
    } catch (...) {
    }
  }
  if (previousTerminateHandler) previousTerminateHandler();
  std::abort();
}

struct TerminateHandlerInstaller {
  TerminateHandlerInstaller() { previousTerminateHandler = std::set_terminate(&OnTerminate); }
};
const TerminateHandlerInstaller terminateHandlerInstaller;

}  // namespace

void* VORValueAllocator::Allocate(std::size_t bytes, const char* what) noexcept {
  ++allocationCount;
  // Armed with 2, the next call leaves 1 and proceeds; the one after reaches 0 and aborts.
  if (failNthCountdown > 0 && --failNthCountdown == 0) OutOfMemory(bytes, what);
  // malloc(0) may return null, which would pass for a shortage.
  void* p = std::malloc(bytes ? bytes : 1);
  if (!p) OutOfMemory(bytes, what);
  return p;
}

void* vor_internal::AllocateWithExtra(std::size_t bytes, std::size_t extra,
                                      const char* what) noexcept {
  ++allocationCount;
  if (failNthCountdown > 0 && --failNthCountdown == 0) VORValueAllocator::OutOfMemory(bytes, what);
  // Compared by subtraction, since bytes + extra could wrap round and yield too small a block.
  if (bytes > static_cast<std::size_t>(-1) - extra) VORValueAllocator::OutOfMemory(bytes, what);
  void* p = std::malloc(bytes + extra);
  if (!p) VORValueAllocator::OutOfMemory(bytes, what);
  return p;
}

void VORValueAllocator::Free(void* p) noexcept {
  std::free(p);
}

void VORValueAllocator::OutOfMemory(std::size_t bytes, const char* what) noexcept {
  std::fprintf(stderr, "VORHost: out of memory: cannot allocate %zu bytes for %s\n", bytes,
               what ? what : "a host value");
  std::fflush(stderr);
  std::abort();
}

long VORValueAllocator::AllocationCount() {
  return allocationCount;
}

void VORValueAllocator::FailNthAllocation(long n) {
  failNthCountdown = n > 0 ? n : 0;
}
