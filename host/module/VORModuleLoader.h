#ifndef VORModuleLoader_h
#define VORModuleLoader_h

// The module layer, the host's top: the module loader, and host input (the user's actions:
// editors, picks, selection, commands by name, cancel), which reaches every layer below.

#include "VORHostExport.h"
#include "VORTypes.h"

// Loads modules (shared libraries) into the host and unloads them.
//
// Load opens the module and runs its load-time objects; the dictionary entries they register are
// attributed to the module. Unload first destroys every command and agent whose code needs the
// module: whose class lies in it, or in a module built on it (linked against it), whose base
// classes it holds; each ends once, through the command engine, as if cancelled. It then retires
// the module's dictionary entries (creating them then fails cleanly), and closes the module, which
// runs its unload-time clean-up. Module handles are small positive integers; 0 is never a handle.
//
// One module per real file: a path to a loaded module, or a link to it, gives the loaded module's
// handle and counts one more load; each Unload undoes one load and the module goes with the last.
// A module the system keeps in memory when it is unloaded (a loaded module needs it, or it cannot
// be unloaded) is reported "kept in memory"; loaded again, it runs no load-time object, so the
// loader gives it back the entries it had. A name registered by two modules stacks (see
// VORFillDictionary): unloading either leaves the other's registration answering.
class VORHOST_API VORModuleLoader {
 public:
  // The handle of the loaded module in *handle and S_OK; E_FAIL with *handle 0 and LastError()
  // naming the file and the reason (missing file, not a module, load-time failure). Loading a
  // module that is already loaded gives its existing handle (and counts a load).
  static HRESULT Load(const char* path, int* handle);
  // Undoes one load; the last unloads the module. S_OK, or E_FAIL for an unknown handle.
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
