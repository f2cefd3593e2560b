#include "VORNothrowAllocationFailure.h"

#include <cstddef>
#include <new>

namespace {
long failCountdown = 0;
long injectedFailures = 0;
}  // namespace

void FailNthNothrowAllocation(long n) {
  failCountdown = n > 0 ? n : 0;
}

long InjectedNothrowFailures() {
  return injectedFailures;
}

// Allocates through the ordinary operator new, so that delete (and a sanitizer's bookkeeping)
// matches it.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (failCountdown > 0 && --failCountdown == 0) {
    ++injectedFailures;
    return nullptr;
  }
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}
