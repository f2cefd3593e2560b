#ifndef VORStepImporterVersion_h
#define VORStepImporterVersion_h

#include <cstdint>

// Raised whenever what an import yields for the same file changes (names, counts, meshes, the
// product file's tables): product files of another version, in the cache too, are read again.
const uint32_t VORStepImporterVersion = 2;

#endif
