#ifndef VORStepProductFile_h
#define VORStepProductFile_h

#include <cstdint>
#include <string>

#include "VORStepProductTables.h"

// The importer's own compact file of product tables: what the import worker hands to the host,
// and what the cache keeps. Little-endian; a header (magic, format version, the importer's
// version, the source file's content hash and size, the deflection asked for), then the tables,
// then a checksum of all that precedes it. Written to a temporary name and renamed, so that a
// half-written file never stands under the real name.
class VORStepProductFile {
 public:
  static const uint32_t FormatVersion = 3;

  struct Key {
    uint64_t hash[2] = {0, 0};  // of the source file's content
    uint64_t size = 0;          // of the source file
    double deflection = 0.0;    // as asked for: 0 automatic
  };

  // True once the file is in place; false with *error saying why.
  static bool Write(const std::string& path, const Key& key, const VORStepProductTables& tables,
                    std::string* error);
  // True with *tables filled when path is a whole product file of this format and importer
  // version, whose key is *key when key is given (the hash, the size and the deflection); false
  // with *error saying what did not match or what is damaged. Never trusts a count before
  // checking it against the bytes there are.
  static bool Read(const std::string& path, const Key* key, VORStepProductTables* tables,
                   std::string* error);
  // The tables of a product file, between its header and its checksum: what Read does once
  // those hold (the fuzz target feeds it directly). False with *error for bytes that do not
  // make whole tables.
  static bool ParseTables(const char* data, size_t size, VORStepProductTables* tables,
                          std::string* error);
  // The header and checksum of Read, without the tables: a cheap look at a cache entry.
  static bool Verify(const std::string& path, const Key& key, std::string* error);

  // The content hash of a file (128 bits, fast, not cryptographic) and its size: false with
  // *error when it cannot be read.
  static bool HashFile(const std::string& path, Key* key, std::string* error);
};

#endif
