#ifndef VORCollec_h
#define VORCollec_h

// Values shared by the host's collections.
struct VORCollec {
  // What RemoveAll does with the elements besides taking them out of the list. For a list of
  // handles both values release the handles' references; 1 is the usual one.
  enum MemoryHandling {
    DoNotReleaseMemory = 0,
    ReleaseAllocation = 1,
  };
};

#endif
