#include "VORModuleLoader.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "VOREngineInternal.h"
#include "VOREventStream.h"
#include "VORHostInternal.h"
#include "VORValueMemory.h"

using vor_internal::Core;
using vor_internal::CoreState;
using vor_internal::LoadedModule;

namespace {

HRESULT Fail(const vor_internal::ValueString& message) {
  Core().loaderError = message;
  return E_FAIL;
}

vor_internal::ValueString CanonicalPath(const char* path) {
  char resolved[PATH_MAX];
  return realpath(path, resolved) ? vor_internal::ValueString(resolved)
                                  : vor_internal::ValueString(path);
}

LoadedModule* FindModule(int handle) {
  for (LoadedModule& module : Core().modules) {
    if (module.handle == handle) return &module;
  }
  return nullptr;
}

}  // namespace

namespace vor_internal {

int OwnerModuleOfFactory(VORCommandFactory factory) {
  CoreState& core = Core();
  if (core.loadingModule != 0) return core.loadingModule;
  if (!factory || core.modules.empty()) return 0;
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(factory), &info) || !info.dli_fname) return 0;
  vor_internal::ValueString file = CanonicalPath(info.dli_fname);
  for (const LoadedModule& module : core.modules) {
    if (module.canonicalPath == file) return module.handle;
  }
  return 0;
}

void RetireModuleEntries(int moduleHandle) {
  if (moduleHandle == 0) return;
  RetireEntriesWhere([](const DictionaryEntry& e, int module) { return e.module == module; },
                     moduleHandle);
}

void UnloadAllModules() {
  vor_internal::ValueVector<int> handles;
  for (LoadedModule& module : Core().modules) {
    module.loads = 1;  // however often it was loaded: it goes
    handles.push_back(module.handle);
  }
  for (auto it = handles.rbegin(); it != handles.rend(); ++it) VORModuleLoader::Unload(*it);
  Core().keptEntries.clear();
}

}  // namespace vor_internal

HRESULT VORModuleLoader::Load(const char* path, int* handle) {
  if (handle) *handle = 0;
  if (!path || !*path) return Fail("cannot load a module: no file name given");
  if (!handle)
    return Fail(vor_internal::ValueString("cannot load module '") + path + "': no handle to fill");
  struct stat info {};
  if (stat(path, &info) != 0) {
    return Fail(vor_internal::ValueString("cannot load module '") + path + "': no such file");
  }
  if (!S_ISREG(info.st_mode)) {
    return Fail(vor_internal::ValueString("cannot load module '") + path + "': not a regular file");
  }

  CoreState& core = Core();
  vor_internal::ValueString canonical = CanonicalPath(path);
  for (LoadedModule& module : core.modules) {
    if (module.canonicalPath == canonical) {
      ++module.loads;
      *handle = module.handle;
      return S_OK;
    }
  }
  // Still in memory from an earlier load (a module that needs it kept it there): its load-time
  // objects will not run again.
  bool resident = false;
  if (void* already = dlopen(path, RTLD_NOLOAD | RTLD_LAZY)) {
    resident = true;
    dlclose(already);
  }
  vor_internal::ValueVector<vor_internal::KeptEntry> kept;
  auto keptHere = core.keptEntries.find(canonical);
  if (keptHere != core.keptEntries.end()) {
    if (resident) kept.swap(keptHere->second);
    core.keptEntries.erase(keptHere);
  }

  // The module's load-time objects run inside dlopen: what they register is attributed to the
  // handle it is about to get. Nesting is restored in case a load-time object loads a module.
  int newHandle = core.nextModuleHandle++;
  int outerLoading = core.loadingModule;
  vor_internal::ValueString outerPath = core.loadingPath;
  core.loadingModule = newHandle;
  core.loadingPath = path;
  dlerror();
  void* dl = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  const char* dlReason = dl ? nullptr : dlerror();  // dlerror clears itself: read it once
  vor_internal::ValueString reason = dlReason ? dlReason : "";
  Core().loadingModule = outerLoading;
  Core().loadingPath = outerPath;
  if (!dl) {
    vor_internal::RetireModuleEntries(newHandle);
    // A module that needs a symbol nobody defines is a module all the same: say which it is.
    const char* what = reason.find("undefined symbol") != vor_internal::ValueString::npos
                           ? "a symbol it needs is missing"
                           : "not a loadable module";
    return Fail(vor_internal::ValueString("cannot load module '") + path + "': " + what + " (" +
                (reason.empty() ? "unknown reason" : reason) + ")");
  }

  // The same file under another name the real path did not tell (a hard link): the system gave
  // its existing handle back.
  for (LoadedModule& module : Core().modules) {
    if (module.dl == dl) {
      dlclose(dl);
      ++module.loads;
      *handle = module.handle;
      return S_OK;
    }
  }

  LoadedModule module;
  module.handle = newHandle;
  module.path = path;
  module.canonicalPath = canonical;
  module.dl = dl;
  Core().modules.push_back(module);
  *handle = newHandle;
  // Only entries whose factory still lies in this very file come back.
  for (const vor_internal::KeptEntry& entry : kept) {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(entry.factory), &info) || !info.dli_fname) continue;
    if (CanonicalPath(info.dli_fname) != canonical) continue;
    int shadowed = vor_internal::RegisterEntry(entry.key.c_str(), entry.factory, newHandle, false);
    vor_internal::ReportShadowing(entry.key.c_str(), newHandle, shadowed);
  }
  // Its names may be default commands that editors wait for.
  for (const auto& open : vor_editor::Editors()) vor_editor::MarkDefaultDue(open.second);
  VOREventStream::Publish(VORHostEvent_ModuleLoaded, 0, path, "");
  return S_OK;
}

HRESULT VORModuleLoader::Unload(int handle) {
  LoadedModule* found = FindModule(handle);
  if (!found)
    return Fail("cannot unload module " + vor_internal::ValueToString(handle) + ": unknown handle");
  if (found->unloading) {
    // Asked again while its objects are being destroyed: the running unload finishes the job.
    return Fail("cannot unload module '" + found->path + "': it is being unloaded");
  }
  if (--found->loads > 0) return S_OK;  // loaded again under this or another name: stays
  found->unloading = true;
  LoadedModule module = *found;

  // Nothing of the module may run after it is closed: its commands and agents go first (those of
  // modules built on it too, whose bases it holds), then its dictionary entries, and only then is
  // its code unmapped.
  vor_internal::DestroyObjectsOfModule(module.dl);
  vor_internal::ValueVector<vor_internal::KeptEntry> entries;
  for (const auto& entry : Core().dictionary) {
    if (entry.second.module == module.handle)
      entries.push_back(vor_internal::KeptEntry{entry.first, entry.second.factory});
    for (const vor_internal::DictionaryEntry& below : entry.second.shadowed)
      if (below.module == module.handle)
        entries.push_back(vor_internal::KeptEntry{entry.first, below.factory});
  }
  vor_internal::RetireModuleEntries(module.handle);
  auto& modules = Core().modules;
  for (auto it = modules.begin(); it != modules.end(); ++it) {
    if (it->handle == module.handle) {
      modules.erase(it);
      break;
    }
  }
  HRESULT result = S_OK;
  if (dlclose(module.dl) != 0) {
    const char* reason = dlerror();
    result = Fail("cannot close module '" + module.path + "': " + (reason ? reason : "unknown"));
  }
  // A module that another one needs (or that cannot be unloaded) stays in memory: keep what it
  // registered for the day it is loaded again.
  const char* detail = "";
  if (void* still = dlopen(module.canonicalPath.c_str(), RTLD_NOLOAD | RTLD_LAZY)) {
    dlclose(still);
    Core().keptEntries[module.canonicalPath].swap(entries);
    detail = "kept in memory";
  }
  VOREventStream::Publish(VORHostEvent_ModuleUnloaded, 0, module.path.c_str(), detail);
  return result;
}

HRESULT VORModuleLoader::Resolve(int handle, const char* symbol, void** address) {
  if (address) *address = nullptr;
  LoadedModule* module = FindModule(handle);
  if (!module) {
    return Fail(vor_internal::ValueString("cannot resolve '") + (symbol ? symbol : "") +
                "' in module " + vor_internal::ValueToString(handle) + ": unknown handle");
  }
  if (!symbol || !*symbol || !address) {
    return Fail("cannot resolve a symbol in module '" + module->path + "': no symbol name given");
  }
  dlerror();
  void* found = dlsym(module->dl, symbol);
  if (!found) {
    return Fail("cannot resolve '" + vor_internal::ValueString(symbol) + "' in module '" +
                module->path + "': no such symbol");
  }
  *address = found;
  return S_OK;
}

const char* VORModuleLoader::LastError() {
  return Core().loaderError.c_str();
}

const char* VORModuleLoader::PathOf(int handle) {
  LoadedModule* module = FindModule(handle);
  return module ? module->path.c_str() : nullptr;
}

int VORModuleLoader::LoadedCount() {
  return static_cast<int>(Core().modules.size());
}
