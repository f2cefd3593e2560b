#ifndef VORHost_h
#define VORHost_h

#include "VORHostExport.h"

// The owner of all host-wide state: allocator counters, meta-classes, interface and type
// registries, the command dictionary, loaded modules, editors, the command engine and its event
// stream. Everything lives in one object so that a test can start from a clean host.
class VORHOST_API VORHost {
 public:
  // Destroys every command, editor and subscription, unloads every module, empties every registry
  // and counter (the live-component count excepted, which counts what still exists), disarms
  // allocation failures, and registers the host's own commands again ("Select"). Survivors: meta-classes
  // (pointers to them may be cached in loaded code), event listeners, and dictionary entries that
  // VORFillDictionary objects of the executable itself registered before main (they cannot
  // register again); entries of modules and entries made with VORCommandDictionary::Register go.
  static void Reset();
  // Programming errors the host caught and survived since the last reset: a Release below zero, a
  // callback aimed at a destroyed object, a command deleted twice. Tests expect 0.
  static long FaultCount();
  static void ReportFault(const char* what);
  // The text of the last fault, borrowed; "" when none.
  static const char* LastFault();
};

#endif
