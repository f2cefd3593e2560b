#include "VORCommandDictionary.h"

#include <iterator>

#include "VOREngineInternal.h"
#include "VORHostInternal.h"

VORBaseUnknown* VORCommandDictionary::Create(const char* key, void* argument) {
  if (!key) return nullptr;
  const auto& dictionary = vor_internal::Core().dictionary;
  auto found = dictionary.find(key);
  if (found == dictionary.end() || !found->second.factory) return nullptr;
  // Copied out: the factory may register commands and change the dictionary while it runs.
  VORCommandFactory factory = found->second.factory;
  return factory(argument);
}

// Entries of unloaded modules are removed at unload, so every entry present can be created.
int VORCommandDictionary::IsAvailable(const char* key) {
  if (!key) return 0;
  const auto& dictionary = vor_internal::Core().dictionary;
  auto found = dictionary.find(key);
  return found != dictionary.end() && found->second.factory ? 1 : 0;
}

void VORCommandDictionary::Register(const char* key, VORCommandFactory factory) {
  if (!key || !*key || !factory) return;
  // A factory whose code lies in a module must go when the module goes, even when it was
  // registered this way.
  int module = vor_internal::OwnerModuleOfFactory(factory);
  int shadowed = vor_internal::RegisterEntry(key, factory, module, false);
  vor_internal::ReportShadowing(key, module, shadowed);
  // A name that can be created now may be an editor's default command waiting for it.
  for (const auto& open : vor_engine::Editors()) vor_engine::MarkDefaultDue(open.second);
}

int VORCommandDictionary::AvailableCount() {
  return static_cast<int>(vor_internal::Core().dictionary.size());
}

const char* VORCommandDictionary::AvailableKey(int index) {
  const auto& dictionary = vor_internal::Core().dictionary;
  if (index < 0 || index >= static_cast<int>(dictionary.size())) return nullptr;
  return std::next(dictionary.begin(), index)->first.c_str();
}
