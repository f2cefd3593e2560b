#ifndef VORCommandDictionary_h
#define VORCommandDictionary_h

#include "VORHostExport.h"
#include "VORFillDictionary.h"

class VORBaseUnknown;

// The host's command dictionary: command keys bound to factories.
class VORHOST_API VORCommandDictionary {
 public:
  // Creates the command registered under key, passing argument to its factory. Null when the key
  // is unknown, when its module has been unloaded, or when the factory returned null. The command
  // engine owns the result; the pointer is borrowed and valid until the engine's next pump.
  static VORBaseUnknown* Create(const char* key, void* argument);
  // Non-zero when key can be created now (known and its module loaded).
  static int IsAvailable(const char* key);
  // Registers a factory that belongs to no module (the host's own commands, or a test's), or to
  // the loaded module whose code holds it; a key registered by another owner stacks (see
  // VORFillDictionary).
  static void Register(const char* key, VORCommandFactory factory);
  // The number of keys that can be created now, and the i-th of them (0-based, sorted), borrowed.
  static int AvailableCount();
  static const char* AvailableKey(int index);
};

#endif
