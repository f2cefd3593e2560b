/*
 * Computes a 128-bit hash of a block of memory or of a file, on several threads. The input is cut
 * into chunks of ChunkBytes, HashChunk turns each into two words in a slot of its own, and Combine
 * folds the slots in file order. The cuts do not depend on the threads, so their number never
 * changes the result, and OfBytes and ReadFile agree on the same bytes. ReadFile can also leave
 * the bytes in the caller's buffer, so that one pass both loads and hashes.
 */
#include "VORStepContentHash.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "VORStepHashMix.h"

namespace {

const uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
const uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
const uint64_t kPrime3 = 0x165667B19E3779F9ULL;
const uint64_t kPrime4 = 0x85EBCA77C2B2AE63ULL;

uint64_t Rotate(uint64_t x, int bits) {
  // 'bits' must be 1 to 63: with 0 the right shift would be by 64, which is undefined.
  return (x << bits) | (x >> (64 - bits));
}

uint64_t Round(uint64_t lane, uint64_t word) {
  return Rotate(lane + word * kPrime2, 31) * kPrime1;
}

uint64_t Word(const unsigned char* at) {
  uint64_t word;
  // memcpy allows any alignment. The word is in the machine's byte order, so the hash depends on
  // it.
  std::memcpy(&word, at, 8);
  return word;
}

// One chunk: four lanes over 32-byte stripes (independent, so the processor overlaps them),
// the tail zero-padded, the chunk's length in the end.
void HashChunk(const unsigned char* data, size_t size, uint64_t out[2]) {
  uint64_t lane[4] = {kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
  size_t at = 0;
  for (; at + 32 <= size; at += 32) {
    lane[0] = Round(lane[0], Word(data + at));
    lane[1] = Round(lane[1], Word(data + at + 8));
    lane[2] = Round(lane[2], Word(data + at + 16));
    lane[3] = Round(lane[3], Word(data + at + 24));
  }
  unsigned char tail[32] = {0};
  // At most 31 bytes are left, so they fit. With 70 bytes, two stripes take 64 and the tail holds
  // 6 and 26 zeros. Mixing in 'size' below tells these apart from 71 bytes that end in a zero.
  std::memcpy(tail, data + at, size - at);
  for (int k = 0; k < 4; ++k) lane[k] = Round(lane[k], Word(tail + 8 * k));
  out[0] = VORStepHashMix((Rotate(lane[0], 1) + Rotate(lane[1], 7) + Rotate(lane[2], 12) +
                Rotate(lane[3], 18)) ^
               size);
  out[1] = VORStepHashMix((lane[0] * kPrime3) ^ Rotate(lane[1] * kPrime4, 27) ^ (lane[2] + kPrime1) ^
               Rotate(lane[3], 41) ^ (size * kPrime2));
}

// The chunks' hashes, in order, with the whole length.
void Combine(const std::vector<uint64_t>& chunks, uint64_t length, uint64_t out[2]) {
  uint64_t a = kPrime3, b = kPrime4;
  // Each step takes one chunk's pair of words. c / 2 + 1 is the chunk's ordinal from 1. Empty
  // input has no pairs and hashes the start values with length 0.
  for (size_t c = 0; c + 1 < chunks.size(); c += 2) {
    a = Round(a, chunks[c]) ^ Rotate(b, 17);
    b = Round(b, chunks[c + 1] ^ (c / 2 + 1));
  }
  out[0] = VORStepHashMix(a ^ length);
  out[1] = VORStepHashMix(b + length * kPrime1);
}

int ThreadsFor(int threads, size_t chunks) {
  if (threads <= 0) {
    // hardware_concurrency may return 0 when it does not know, hence the floor of 1. The cap of 8
    // holds only for this default, not for a number the caller asks for.
    const unsigned cores = std::thread::hardware_concurrency();
    threads = static_cast<int>(std::min(8u, std::max(1u, cores)));
  }
  // A thread is worth its start for a few chunks at least.
  return static_cast<int>(std::max<size_t>(1, std::min<size_t>(threads, chunks / 4)));
}

// Runs work(0..count-1), each index on a thread of its own but the first on this one; an index
// whose thread cannot be started runs here.
void OnThreads(int count, const std::function<void(int)>& work) {
  std::vector<std::thread> started;
  int next = 1;
  try {
    for (; next < count; ++next) started.emplace_back(work, next);
  } catch (const std::system_error&) {
    // 'next' has not moved past the index whose start threw, so that one is run here too.
    for (; next < count; ++next) work(next);
  }
  work(0);
  // All are joined before returning, so 'work' may refer to the caller's locals.
  for (std::thread& thread : started) thread.join();
}

}  // namespace

void VORStepContentHash::OfBytes(const void* data, size_t size, uint64_t out[2], int threads) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  const size_t chunks = (size + ChunkBytes - 1) / ChunkBytes;
  std::vector<uint64_t> hashes(chunks * 2);
  const int count = ThreadsFor(threads, chunks);
  OnThreads(count, [&](int t) {
    // The ranges meet without gap or overlap: 14 chunks on 3 threads give 0-4, 4-9 and 9-14, ends
    // excluded.
    for (size_t c = chunks * t / count; c < chunks * (t + 1) / count; ++c) {
      const size_t begin = c * ChunkBytes;
      HashChunk(bytes + begin, std::min(ChunkBytes, size - begin), &hashes[2 * c]);
    }
  });
  Combine(hashes, size, out);
}

bool VORStepContentHash::ReadFile(int fd, uint64_t size, unsigned char* into, uint64_t hashed,
                                  uint64_t out[2], std::string* error, int threads) {
  // Only the first 'hashed' bytes enter the hash, though all 'size' bytes are read. 'into' must
  // hold 'size' bytes, or be null to hash only.
  if (hashed > size) hashed = size;
  const size_t chunks = static_cast<size_t>((size + ChunkBytes - 1) / ChunkBytes);
  const size_t hashedChunks = static_cast<size_t>((hashed + ChunkBytes - 1) / ChunkBytes);
  std::vector<uint64_t> hashes(hashedChunks * 2);
  const int count = ThreadsFor(threads, chunks);
  // One slot a thread, so errors need no lock.
  std::vector<int> errors(static_cast<size_t>(count), 0);
  std::atomic<bool> shorter(false);
  OnThreads(count, [&](int t) {
    std::unique_ptr<unsigned char[]> own;
    if (!into) {
      own.reset(new (std::nothrow) unsigned char[ChunkBytes]);
      if (!own) {
        errors[t] = ENOMEM;
        return;
      }
    }
    for (size_t c = chunks * t / count; c < chunks * (t + 1) / count; ++c) {
      const uint64_t begin = static_cast<uint64_t>(c) * ChunkBytes;
      const size_t want = static_cast<size_t>(std::min<uint64_t>(ChunkBytes, size - begin));
      unsigned char* buffer = into ? into + begin : own.get();
      size_t got = 0;
      // pread may return less than asked, and takes its own offset, so the threads can share 'fd'
      // without moving a common position.
      while (got < want) {
        const ssize_t n = pread(fd, buffer + got, want - got, static_cast<off_t>(begin + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          errors[t] = errno;
          return;
        }
        if (n == 0) {
          // The file ended before the 'size' the caller gave.
          shorter = true;
          return;
        }
        got += static_cast<size_t>(n);
      }
      // The last hashed chunk may be hashed in part: with 'hashed' at ChunkBytes + 10, chunk 1 is
      // read whole but only 10 bytes of it count.
      if (c < hashedChunks)
        HashChunk(buffer, static_cast<size_t>(std::min<uint64_t>(want, hashed - begin)),
                  &hashes[2 * c]);
    }
  });
  for (int e : errors)
    if (e) {
      *error = std::strerror(e);
      return false;
    }
  // A file that grew while it was read: the byte after the end says so.
  unsigned char after;
  ssize_t more;
  do
    more = pread(fd, &after, 1, static_cast<off_t>(size));
  while (more < 0 && errno == EINTR);
  if (shorter || more != 0) {
    *error = "its length changed while it was read";
    return false;
  }
  Combine(hashes, hashed, out);
  return true;
}
