#ifndef VORNothrowAllocationFailure_h
#define VORNothrowAllocationFailure_h

// The library allocates its own lists with new (std::nothrow). This test binary replaces that
// operator so that a test can make the n-th next such allocation fail (n = 1: the very next one;
// 0 cancels), as the host's allocator does for components.
void FailNthNothrowAllocation(long n);
// Nothrow allocations that failed on purpose since the program started.
long InjectedNothrowFailures();

#endif
