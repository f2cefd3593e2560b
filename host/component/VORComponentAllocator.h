#ifndef VORComponentAllocator_h
#define VORComponentAllocator_h

#include <cstddef>

#include "VORHostExport.h"

// The allocator behind VORBaseUnknown::operator new and delete.
//
// It counts live components (allocated and not yet freed) and can be told to fail an allocation,
// so that a test can sweep every allocation of a road. Single-threaded, like the whole host.
class VORHOST_API VORComponentAllocator {
 public:
  // Components allocated and not yet freed. VORHost::Reset leaves it alone: it counts what exists.
  static long LiveComponents();
  // Allocations asked for since the last reset of the host, the failed ones included, so that a
  // sweep of FailNthAllocation(1..AllocationCount()) over a clean run reaches every allocation.
  static long AllocationCount();
  // Makes the n-th next allocation fail (n = 1: the very next one); 0 cancels. One-shot.
  static void FailNthAllocation(long n);
  // Makes every allocation fail from the n-th next one on, until cancelled with 0.
  static void FailFromNthAllocation(long n);
  // Allocations that failed on purpose since the last reset.
  static long InjectedFailures();
  // What is armed now, as FailNthAllocation and FailFromNthAllocation would arm it again: the
  // countdown to the one-shot failure (0: none), and to the failures from then on (1 when they
  // have begun; 0: none).
  static long PendingNthFailure();
  static long PendingFailuresFrom();

  // Which classes are alive, for a leak's report: off until turned on, since it costs each
  // component a table entry. Components are numbered as they are made (tracked or not), from 1.
  static void TrackClasses(int on);
  static long MadeCount();
  // Calls visit(context, class, count) for each class of which components made after the
  // made-th (MadeCount() then) are alive while tracked, the most numerous first; gives how many
  // classes there were.
  typedef void (*ClassVisitor)(void* context, const char* className, long count);
  static long VisitClassesAliveSince(long made, ClassVisitor visit, void* context);

  static void* Allocate(std::size_t size);
  static void Free(void* p);
};

#endif
