#ifndef VORFillDictionary_h
#define VORFillDictionary_h

#include "VORHostExport.h"
#include "VORTypes.h"  // VORCommandFactory

// Registers a factory in the host's command dictionary for as long as the module that built the
// entry stays loaded. Built at module scope, it registers when the module is loaded. The same
// module registering a key again replaces its own entry; another module registering it shadows
// the earlier entry (the transcript says so) until it goes, and the earlier one answers again:
// no name is lost. The destructor withdraws nothing: the module loader retires a module's entries
// when it unloads the module, so a stale key never calls unloaded code.
class VORHOST_API VORFillDictionary {
 public:
  VORFillDictionary(const char* key, VORCommandFactory factory);
  ~VORFillDictionary();
  VORFillDictionary(const VORFillDictionary&) = delete;
  VORFillDictionary& operator=(const VORFillDictionary&) = delete;
};

#endif
