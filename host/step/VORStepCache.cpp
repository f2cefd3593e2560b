/*
 * Keeps product files in one cache folder, an entry per content key, and bounds its size by
 * deleting the least recently used. The folder from Open and the name from EntryPath give the path
 * that Store writes, Touch marks as used and Evict may delete. No state is held in memory: the
 * order of use is the files' modification times, so an entry that is read without a Touch ages as
 * if unused.
 */
#include "VORStepCache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "VORStepImporterVersion.h"

namespace {

const char kSuffix[] = ".vorprod";

bool MakeFolder(const std::string& path, std::string* error) {
  // Starting at 1 passes over the leading slash: "/a/b" makes "/a", then "/a/b" once find returns
  // npos.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
      *error = prefix + ": " + std::strerror(errno);
      return false;
    }
    if (slash == std::string::npos) break;
  }
  // mkdir also gives EEXIST for a plain file of that name, so what stands there must still be
  // looked at.
  struct stat status;
  if (stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    *error = path + ": not a folder";
    return false;
  }
  return true;
}

bool EndsWith(const std::string& text, const char* end) {
  const size_t n = std::strlen(end);
  return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

}  // namespace

bool VORStepCache::Open(const char* folder, std::string* path, std::string* error) {
  if (folder && *folder) {
    *path = folder;
  } else {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    if (xdg && *xdg == '/')
      *path = std::string(xdg) + "/vorhost";
    else if (home && *home == '/')
      *path = std::string(home) + "/.cache/vorhost";
    else {
      *error = "no cache folder: neither XDG_CACHE_HOME nor HOME is set";
      return false;
    }
  }
  return MakeFolder(*path, error);
}

std::string VORStepCache::EntryPath(const std::string& folder, const VORStepProductFile::Key& key) {
  // The importer's version is part of the name, so a new version misses the old entries, which
  // stay until Evict reaches them.
  char name[160];
  std::snprintf(name, sizeof name, "%016" PRIx64 "%016" PRIx64 "-%" PRIu64 "-v%u-d%.6g%s",
                key.hash[0], key.hash[1], key.size, VORStepImporterVersion, key.deflection,
                kSuffix);
  return folder + "/" + name;
}

void VORStepCache::Touch(const std::string& entry) {
  // Null times set the time to now. The result is ignored: a failure only leaves the entry looking
  // older.
  utimensat(AT_FDCWD, entry.c_str(), nullptr, 0);
}

void VORStepCache::Evict(const std::string& folder, long long limitBytes, const std::string& keep) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  struct Entry {
    std::string path;
    long long size;
    struct timespec used;
  };
  std::vector<Entry> entries;
  long long total = 0;
  const time_t now = time(nullptr);
  while (const struct dirent* item = readdir(dir)) {
    const std::string name = item->d_name;
    const std::string path = folder + "/" + name;
    struct stat status;
    // lstat does not follow links, so a symbolic link is passed over here, neither counted nor
    // deleted.
    if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    // A temporary left by a worker that died an hour ago or more.
    if (name.find(".part-") != std::string::npos) {
      if (now - status.st_mtime > 3600) unlink(path.c_str());
      continue;
    }
    if (!EndsWith(name, kSuffix)) continue;
    entries.push_back({path, static_cast<long long>(status.st_size), status.st_mtim});
    total += status.st_size;
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.used.tv_sec != b.used.tv_sec ? a.used.tv_sec < b.used.tv_sec
                                          : a.used.tv_nsec < b.used.tv_nsec;
  });
  // Oldest first: with a limit of 100 and sizes 50, 40 and 30, the 50 goes and 70 remain. 'keep'
  // is counted but not deleted, so the total may stay above the limit. A failed unlink leaves the
  // total as it was, and the next entry is tried.
  for (const Entry& entry : entries) {
    if (total <= limitBytes) break;
    if (entry.path == keep) continue;
    if (unlink(entry.path.c_str()) == 0) total -= entry.size;
  }
}

bool VORStepCache::Store(const std::string& entry, const std::string& fallback,
                         const VORStepProductFile::Key& key, const VORStepProductTables& tables,
                         std::string* cacheProblem, std::string* error) {
  cacheProblem->clear();
  std::string why;
  if (VORStepProductFile::Write(entry, key, tables, &why)) return true;
  if (fallback.empty()) {
    *error = why;
    return false;
  }
  // True with *cacheProblem not empty means that the tables are in 'fallback', not in 'entry'.
  if (!VORStepProductFile::Write(fallback, key, tables, error)) return false;
  *cacheProblem = why;
  return true;
}

std::string VORStepCache::MakeTemporary(std::string* error) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vorstep-XXXXXX";
  // mkstemp creates the file and puts its real name into 'pattern'. The empty file stays for the
  // caller to fill and remove.
  const int fd = mkstemp(&pattern[0]);
  if (fd < 0) {
    *error = "no temporary file for its product file (" + pattern + ": " +
             std::strerror(errno) + ")";
    return "";
  }
  close(fd);
  return pattern;
}
