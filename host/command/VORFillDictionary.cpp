#include "VORFillDictionary.h"

#include "VORHostInternal.h"

VORFillDictionary::VORFillDictionary(const char* key, VORCommandFactory factory) {
  if (!key || !*key || !factory) return;
  vor_internal::CoreState& core = vor_internal::Core();
  vor_internal::DictionaryEntry& entry = core.dictionary[key];
  entry.factory = factory;
  // Built while the loader opens a module (or with a factory in a loaded module): the entry lives
  // as long as that module. Otherwise it belongs to the process itself (built before main), which
  // cannot register it again, so it outlives VORHost::Reset.
  entry.module = vor_internal::OwnerModuleOfFactory(factory);
  entry.process = entry.module == 0;
}

// Withdraws nothing: the loader retires the module's entries when it unloads the module.
VORFillDictionary::~VORFillDictionary() = default;
