#ifndef RelHostNewFailures_h
#define RelHostNewFailures_h

namespace reliability {

// Failure injection for the throwing global operator new as the host's own code calls it (its
// standard containers and strings), told apart from the test's and the library's by the code
// that asked: the first caller outside the C++ runtime lies in the host's shared library. The
// test binary replaces operator new and delete; while watching, the n-th such call from now
// throws std::bad_alloc. The host must then end the process, never let it unwind.
class RelHostNewFailures {
 public:
  // Starts counting the host's calls from 0 and makes the n-th fail (0: none fails).
  static void Watch(long n);
  // Stops counting; gives the host's calls seen since Watch.
  static long Stop();
};

}  // namespace reliability

#endif
