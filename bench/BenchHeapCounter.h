#ifndef BenchHeapCounter_h
#define BenchHeapCounter_h

#include <cstddef>

// Counts what the global operator new and delete of the benchmark binary do. The binary replaces
// them (see BenchHeapCounter.cpp), so every allocation of the host, the plug-in and the standard
// library in this process is seen. Single-threaded, like the host.
//
// Counting calls is always on and costs two increments; tracking live and peak bytes asks the C
// library for each block's size and is on only between StartWindow and StopWindow.
class BenchHeapCounter {
 public:
  struct Window {
    long allocations;       // calls of operator new during the window
    long deallocations;     // calls of operator delete with a non-null pointer
    std::size_t peakBytes;  // highest live heap bytes above the window's start
  };

  static void StartWindow();
  static Window StopWindow();
  static long Allocations();
};

#endif
