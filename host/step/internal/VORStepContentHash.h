#ifndef VORStepContentHash_h
#define VORStepContentHash_h

#include <cstddef>
#include <cstdint>
#include <string>

// A 128-bit hash of bytes (fast, not cryptographic: a cache key and a checksum against damage,
// not a defence against a chosen collision), computed on several threads: the bytes are cut into
// chunks of ChunkBytes, each chunk hashed on its own, and the chunks' hashes hashed in their order
// with the whole length. So a hash never depends on how many threads made it, and a changed,
// moved or missing byte anywhere changes it.
class VORStepContentHash {
 public:
  static constexpr size_t ChunkBytes = size_t(1) << 20;

  // The hash of size bytes at data, with up to threads threads (0: as many as there are cores,
  // at most eight).
  static void OfBytes(const void* data, size_t size, uint64_t out[2], int threads = 0);
  // Reads the size bytes of a regular file (fd, from its start) with up to threads threads, each
  // chunk hashed as soon as it is read: into gets them (null: each thread reads through a buffer
  // of its own), out the hash of the first hashed of them (as OfBytes gives it). False with
  // *error when the file cannot be read or is not size bytes long.
  static bool ReadFile(int fd, uint64_t size, unsigned char* into, uint64_t hashed, uint64_t out[2],
                       std::string* error, int threads = 0);
};

#endif
