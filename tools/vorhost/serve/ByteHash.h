#ifndef ByteHash_h
#define ByteHash_h

#include <cstddef>
#include <cstdint>

// FNV-1a over 64 bits: the same bytes hash alike in every run (an ETag outlives the server), and
// the hash of a text goes on from the hash of its start (a child's path from its parent's).
class ByteHash {
 public:
  static constexpr uint64_t Start = 14695981039346656037ull;

  static uint64_t Of(const char* data, std::size_t size, uint64_t hash = Start) {
    for (std::size_t i = 0; i < size; ++i) {
      hash ^= static_cast<unsigned char>(data[i]);
      hash *= 1099511628211ull;
    }
    return hash;
  }
};

#endif
