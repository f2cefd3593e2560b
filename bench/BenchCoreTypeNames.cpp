/*
 * Serves one table of six core-type names, either singly by index or as a whole list, each built
 * on first use and then shared.
 */
#include "BenchCoreTypeNames.h"

namespace {

// Order matters: the index is the core-type value, so PLMPort must stay at 5.
const char* const kNames[6] = {"PLMCoreReference",   "PLMCoreInstance", "PLMCoreRepReference",
                               "PLMCoreRepInstance", "PLMConnection",   "PLMPort"};

}  // namespace

const VORString* BenchCoreTypeName(int coreType) {
  static const VORString names[6] = {kNames[0], kNames[1], kNames[2],
                                     kNames[3], kNames[4], kNames[5]};
  return coreType >= 0 && coreType < 6 ? &names[coreType] : nullptr;
}

const VORListValVORString& BenchAllCoreTypeNames() {
  static const VORListValVORString list = [] {
    VORListValVORString l;
    for (const char* name : kNames) l.Append(VORString(name));
    return l;
  }();
  return list;
}
