#ifndef BenchCoreTypeNames_h
#define BenchCoreTypeNames_h

#include "VORListValVORString.h"
#include "VORString.h"

// The six core-type names, indexed by VORPLMCoreType, as the baselines spell them; and the same
// six as a list, for an agent's supported names.
const VORString* BenchCoreTypeName(int coreType);  // null outside 0..5
const VORListValVORString& BenchAllCoreTypeNames();

#endif
