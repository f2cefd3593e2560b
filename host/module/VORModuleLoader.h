#ifndef VORModuleLoader_h
#define VORModuleLoader_h

// The module layer, the host's top: the module loader, and host input (the user's actions:
// editors, picks, selection, commands by name, cancel), which reaches every layer below.

#include "VORHostExport.h"
#include "VORTypes.h"

// Loads modules (shared libraries) into the host and unloads them.
//
// Load opens the module and runs its load-time objects; the dictionary entries they register are
// attributed to the module. Unload first destroys every command and agent whose code lies in the
// module (through the command engine, so they end as if cancelled), retires the module's
// dictionary entries (creating them then fails cleanly), and closes the module, which runs its
// unload-time clean-up. Module handles are small positive integers; 0 is never a handle.
class VORHOST_API VORModuleLoader {
 public:
  // The handle of the loaded module in *handle and S_OK; E_FAIL with *handle 0 and LastError()
  // naming the file and the reason (missing file, not a module, load-time failure). Loading a
  // path that is already loaded gives its existing handle.
  static HRESULT Load(const char* path, int* handle);
  // S_OK, or E_FAIL for an unknown handle.
  static HRESULT Unload(int handle);
  // The address of the exported name in *address and S_OK; E_FAIL with *address null and
  // LastError() naming the file and the symbol.
  static HRESULT Resolve(int handle, const char* symbol, void** address);
  // The message of the last failure of this class, borrowed until the next call; "" when none.
  static const char* LastError();
  // The path a module was loaded from, borrowed; null for an unknown handle.
  static const char* PathOf(int handle);
  // The number of modules loaded now.
  static int LoadedCount();
};

#endif
