#ifndef VORHostInternal_h
#define VORHostInternal_h

// Host-internal: the one object that holds the core's host-wide state, and the hooks through which
// the core reaches the command engine. Not installed; only the host's own sources include it.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "VORGuid.h"
#include "VORMetaClass.h"
#include "VORNameTable.h"
#include "VORTypes.h"
#include "VORValueMemory.h"

class VORBaseUnknown;

namespace vor_internal {

// The identifier VORGuidFromName gives, computable at compile time so that the host's IIDs are
// constant-initialised and usable from any load-time object. Two FNV-1a hashes with different
// seeds fill the 128 bits; an all-zero result is nudged so that only an empty name gives GUID_NULL.
constexpr GUID GuidFromName(const char* name) {
  GUID g{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
  if (!name || !*name) return g;
  unsigned long long a = 0xcbf29ce484222325ULL;
  unsigned long long b = 0x84222325cbf29ce4ULL;
  for (const char* c = name; *c; ++c) {
    a = (a ^ static_cast<unsigned char>(*c)) * 0x100000001b3ULL;
    b = (b ^ static_cast<unsigned char>(*c)) * 0x100000001b3ULL;
    b ^= b >> 29;
  }
  g.Data1 = static_cast<uint32_t>(a >> 32);
  g.Data2 = static_cast<uint16_t>(a >> 16);
  g.Data3 = static_cast<uint16_t>(a);
  for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<uint8_t>(b >> (8 * i));
  if (g.Data1 == 0 && g.Data2 == 0 && g.Data3 == 0 && b == 0) g.Data4[0] = 1;
  return g;
}

// A command key bound to a factory. module is the handle of the module whose load-time objects
// registered it, or 0; process marks entries of the executable itself, which cannot register
// again and therefore survive VORHost::Reset.
//
// A key registered again by another module stacks: the newest registration answers, the ones it
// shadows wait below it, and retiring a module's registration gives the one below back. No name
// is lost to a module that registered it too.
struct DictionaryEntry {
  VORCommandFactory factory = nullptr;
  int module = 0;
  bool process = false;
  ValueVector<DictionaryEntry> shadowed;  // older registrations of the key, oldest first
};

struct LoadedModule {
  int handle = 0;
  vor_internal::ValueString path;           // as the caller gave it
  vor_internal::ValueString canonicalPath;  // one module per real file
  void* dl = nullptr;
  int loads = 1;           // Load calls not yet undone by Unload; the module goes with the last
  bool unloading = false;  // its objects are being destroyed; a second Unload must not close it
};

// The entries of a module that the system kept in memory when it was unloaded (another module
// needs it, or it cannot be unloaded at all): loading it again runs no load-time object, so the
// loader gives it these back.
struct KeptEntry {
  ValueString key;
  VORCommandFactory factory = nullptr;
};

struct PLMTypeDeclaration {
  bool isCore = false;
  int coreTypeValue = 0;
};

struct CoreState {
  // Component allocator.
  long liveComponents = 0;
  long allocationCount = 0;
  long failNthCountdown = 0;   // 0: no one-shot failure armed
  long failFromCountdown = 0;  // 0: no sticky failure armed
  bool failSticky = false;
  long injectedFailures = 0;

  // Faults the host caught and survived.
  long faultCount = 0;
  vor_internal::ValueString lastFault;

  // Host-owned, never withdrawn: loaded code may cache pointers to them.
  vor_internal::ValueMap<vor_internal::ValueString, ValueUniquePtr<VORMetaClass>> metaClasses;

  vor_internal::ValueMap<vor_internal::ValueString, IID> interfaces;
  NameTable<PLMTypeDeclaration> plmTypes;
  vor_internal::ValueMap<vor_internal::ValueString, DictionaryEntry>
      dictionary;  // sorted keys for AvailableKey

  vor_internal::ValueVector<LoadedModule> modules;  // in load order
  int nextModuleHandle = 1;
  int loadingModule = 0;  // the handle whose dlopen is running now, or 0
  ValueString loadingPath;  // and its path
  ValueMap<ValueString, ValueVector<KeptEntry>> keptEntries;  // by canonical path
  vor_internal::ValueString loaderError;

  bool resetting = false;
};

// The state, created on first use (also before main) and never destroyed, so that load-time and
// exit-time objects of modules can reach it in any order.
CoreState& Core();
// The state when its first use is over, else null: for fast paths that leave that use to Core().
CoreState* ReadyCore();

// A component made and one gone, for VORComponentAllocator's count of the classes alive.
void NoteComponentMade(VORBaseUnknown* component);
void NoteComponentGone(VORBaseUnknown* component);

// Puts the host's own interface names back into the interface registry (the PLM layer names
// them).
void RestoreHostInterfaces(CoreState& core);
// The module a new dictionary entry belongs to: the module being loaded, else the loaded module
// whose code holds the factory, else 0 (the process).
int OwnerModuleOfFactory(VORCommandFactory factory);
// Binds key to factory for module (0: the process). A registration by the module that holds the
// key already replaces its own; one by another module shadows it. Gives the module whose
// registration is now shadowed, or -1 when none is.
int RegisterEntry(const char* key, VORCommandFactory factory, int module, bool process);
// Drops every registration for which drop(entry) holds; a key whose answering registration goes
// answers with the newest one below it, or goes when none is left.
void RetireEntriesWhere(bool (*drop)(const DictionaryEntry& entry, int module), int module);
// The path of a loaded module or of the one being loaded; "the process" for 0.
const char* ModuleName(int module);
// Whether the code of the shared object holding address needs the shared object opened as
// dlHandle (it is that object, or depends on it, directly or not).
bool CodeNeedsModule(const void* address, void* dlHandle);
// Drops every dictionary entry attributed to the module.
void RetireModuleEntries(int moduleHandle);
// Unloads every loaded module, the last loaded first.
void UnloadAllModules();

// Ends every subscription still open (silently: whoever held it is being reset too) and starts
// subscription ids again from 1. Called by VORHost::Reset after the engine has destroyed its
// commands and editors, so that only subscriptions of objects the host does not own remain.
// The events layer provides it.
void ResetFrame();

// Hooks into the command engine. The core defines empty weak defaults so that it links on its
// own; the engine provides the real ones.
// Destroys every command, agent and editor.
void ResetEngine();
// Registers the host's own commands ("Select").
void RegisterHostCommands();
// Destroys every live command and agent whose code lies in the module opened as dlHandle, before
// the module is closed.
void DestroyObjectsOfModule(void* dlHandle);

}  // namespace vor_internal

#endif
