#ifndef VORStepCache_h
#define VORStepCache_h

#include <string>

#include "VORStepProductFile.h"

// The folder of product files kept between runs, one per file content, importer version and
// deflection. Entries are plain product files: a damaged or stale one fails to read and is read
// again from its STEP file, then replaced.
class VORStepCache {
 public:
  // folder given, or $XDG_CACHE_HOME/vorhost, else $HOME/.cache/vorhost; "" when none can be
  // named. Made (mode 0700) when missing: false with *error when it cannot be.
  static bool Open(const char* folder, std::string* path, std::string* error);
  static std::string EntryPath(const std::string& folder, const VORStepProductFile::Key& key);
  // Marks an entry used now, so that eviction takes the least recently used first.
  static void Touch(const std::string& entry);
  // Removes the least recently used entries (and stale temporary files) until the folder's
  // entries take at most limitBytes; keep (the entry just made) stays.
  static void Evict(const std::string& folder, long long limitBytes, const std::string& keep);
  // Writes tables to entry (a cache entry, or a temporary when there is no cache). When that
  // cannot be written (the entry is a folder, the cache is read-only or full) and fallback is
  // given (a temporary outside the cache), writes there instead, with *cacheProblem saying why
  // the entry was not: the cache never fails an import. False with *error when neither holds.
  static bool Store(const std::string& entry, const std::string& fallback,
                    const VORStepProductFile::Key& key, const VORStepProductTables& tables,
                    std::string* cacheProblem, std::string* error);
  // A new empty file under $TMPDIR (else /tmp) for a product file to be handed over through:
  // its path, or "" with *error saying why.
  static std::string MakeTemporary(std::string* error);
};

#endif
