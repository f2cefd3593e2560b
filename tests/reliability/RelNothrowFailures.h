#ifndef RelNothrowFailures_h
#define RelNothrowFailures_h

namespace reliability {

// Failure injection for the non-throwing global operator new, which the library uses for its own
// lists. The test binary replaces operator new(size, nothrow) (and the array form); while armed,
// the n-th call from now gives null. Code linked into the test binary, the library's static copy
// included, goes through the replacement. Single-threaded, like the host.
class RelNothrowFailures {
 public:
  // Makes the n-th next non-throwing allocation fail (n = 1: the very next one); 0 disarms.
  // One-shot, and it restarts the count of calls and of injected failures.
  static void FailNth(long n);
  // Non-throwing allocations seen and failures injected since the last FailNth.
  static long Calls();
  static long InjectedFailures();
};

}  // namespace reliability

#endif
