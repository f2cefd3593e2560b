/*
 * Turns what a session calls a module into a file on disk, and a file back into the short name.
 * Find takes anything with a slash as a path; a bare name becomes a library file name and is tried
 * in two folders worked out from the running executable. NameOf goes the other way, by text alone,
 * without touching the disk.
 */
#include "ModuleLocator.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

const char* ModuleLocator::DefaultModuleName() {
  return "VORImmZEPGenCmd";
}

std::string ModuleLocator::ExecutablePath() {
  char buffer[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length.
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (length <= 0) return "";
  return std::string(buffer, static_cast<std::size_t>(length));
}

std::string ModuleLocator::ExecutableDirectory() {
  const std::string path = ExecutablePath();
  if (path.empty()) return "";
  std::size_t slash = path.rfind('/');
  // A slash at position 0 is kept: "/vorhost" gives "/", while "/opt/bin/vorhost" gives
  // "/opt/bin".
  return slash == std::string::npos ? "" : path.substr(0, slash == 0 ? 1 : slash);
}

std::string ModuleLocator::Find(const std::string& module, std::string* looked) {
  if (looked) looked->clear();
  if (module.find('/') != std::string::npos) {
    if (looked) *looked = module;
    return IsFile(module) ? module : "";
  }
  std::string file = module;
  // "N" becomes "N.so" and then "libN.so"; "libN.so" passes through both steps unchanged.
  if (!EndsWith(file, ".so")) file += ".so";
  if (file.compare(0, 3, "lib") != 0) file = "lib" + file;
  std::string here = ExecutableDirectory();
  const std::string folders[] = {here, here + "/../lib"};
  for (const std::string& folder : folders) {
    std::string candidate = folder + "/" + file;
    if (looked) *looked += (looked->empty() ? "" : ", ") + candidate;
    if (!IsFile(candidate)) continue;
    // The transcript names the module by its folder's real path (no "bin/../lib"), and by the
    // file name it was asked for rather than the versioned file that name links to.
    char real[PATH_MAX];
    return realpath(folder.c_str(), real) ? std::string(real) + "/" + file : candidate;
  }
  return "";
}

std::string ModuleLocator::NameOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The cut is at the first ".so", which also drops a version: "libN.so.1" becomes "libN", then
  // "N".
  std::size_t so = name.find(".so");
  if (so != std::string::npos) name = name.substr(0, so);
  if (name.compare(0, 3, "lib") == 0 && name.size() > 3) name = name.substr(3);
  return name;
}
