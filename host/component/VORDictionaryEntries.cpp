// The command dictionary's registrations: one stack a key, the newest answering.

#include <iterator>
#include <utility>

#include "VORHostInternal.h"

namespace vor_internal {

// Returns the module newly shadowed, or -1. If modules 1 then 2 register a key, the calls return
// -1 and 1; module 1 registering again gets -1 and 2 keeps answering.
int RegisterEntry(const char* key, VORCommandFactory factory, int module, bool process) {
  CoreState& core = Core();
  DictionaryEntry& top = core.dictionary[key];
  // A null factory means the lookup above has just created the entry.
  if (!top.factory || top.module == module) {
    top.factory = factory;
    top.module = module;
    top.process = process;
    return -1;
  }
  for (DictionaryEntry& below : top.shadowed) {
    if (below.module == module) {  // registering again while shadowed: stays where it is
      below.factory = factory;
      below.process = process;
      return -1;
    }
  }
  // Only the three registration fields move down; the shadowed list stays with the top, its newest
  // entry last.
  DictionaryEntry older;
  older.factory = top.factory;
  older.module = top.module;
  older.process = top.process;
  top.shadowed.push_back(std::move(older));
  top.factory = factory;
  top.module = module;
  top.process = process;
  return top.shadowed.back().module;
}

void RetireEntriesWhere(bool (*drop)(const DictionaryEntry& entry, int module), int module) {
  auto& dictionary = Core().dictionary;
  for (auto it = dictionary.begin(); it != dictionary.end();) {
    DictionaryEntry& top = it->second;
    auto& below = top.shadowed;
    // Shadowed entries are filtered before the top, so whichever one is promoted below has already
    // survived drop.
    for (auto b = below.begin(); b != below.end();) b = drop(*b, module) ? below.erase(b) : b + 1;
    if (drop(top, module)) {
      if (below.empty()) {
        it = dictionary.erase(it);
        continue;
      }
      // Taken out first, because pop_back destroys the element.
      DictionaryEntry back = std::move(below.back());
      below.pop_back();
      top.factory = back.factory;
      top.module = back.module;
      top.process = back.process;
    }
    ++it;
  }
}

const char* ModuleName(int module) {
  CoreState& core = Core();
  if (module == 0) return "the process";
  // The returned text is borrowed from the host's state, so use it before modules change.
  if (module == core.loadingModule) return core.loadingPath.c_str();
  for (const LoadedModule& loaded : core.modules)
    if (loaded.handle == module) return loaded.path.c_str();
  return "an unloaded module";
}

}  // namespace vor_internal
