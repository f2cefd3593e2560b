#ifndef VORStepPlaceholderName_h
#define VORStepPlaceholderName_h

#include <string>
#include <unordered_set>

// Open CASCADE names what a file leaves unnamed: a placement by the identifier of its usage
// occurrence (one of namelessIds), or by the document entry its own writer wrote ("=>[0:1:1:2]"),
// a product by its writer's banner ("Open CASCADE STEP translator 7.6 1.1"). Those are no names:
// the importer makes up readable ones. Both readers of the structure ask this.
inline bool VORStepIsPlaceholderName(const std::string& name,
                                     const std::unordered_set<std::string>& namelessIds) {
  return name.empty() || name.compare(0, 3, "=>[") == 0 ||
         name.compare(0, 29, "Open CASCADE STEP translator ") == 0 || namelessIds.count(name) != 0;
}

#endif
