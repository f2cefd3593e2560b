#include "RelNothrowFailures.h"

#include <cstddef>
#include <new>

namespace {

long gCountdown = 0;
long gCalls = 0;
long gInjected = 0;

bool ShouldFail() {
  ++gCalls;
  if (gCountdown > 0 && --gCountdown == 0) {
    ++gInjected;
    return true;
  }
  return false;
}

}  // namespace

namespace reliability {

void RelNothrowFailures::FailNth(long n) {
  gCountdown = n > 0 ? n : 0;
  gCalls = 0;
  gInjected = 0;
}

long RelNothrowFailures::Calls() {
  return gCalls;
}
long RelNothrowFailures::InjectedFailures() {
  return gInjected;
}

}  // namespace reliability

// The replacements forward to the throwing forms, so that a block allocated here is of the kind
// the matching operator delete expects (valgrind and AddressSanitizer check that).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (ShouldFail()) return nullptr;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (ShouldFail()) return nullptr;
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}
