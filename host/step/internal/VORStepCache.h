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
};

#endif
