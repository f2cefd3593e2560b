#ifndef VORStepHashMix_h
#define VORStepHashMix_h

#include <cstdint>

// The 64-bit finaliser of the import's hashes: every input bit reaches every output bit, so
// that a table indexed by the low bits, or a key compared whole, sees any change.
inline uint64_t VORStepHashMix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

#endif
