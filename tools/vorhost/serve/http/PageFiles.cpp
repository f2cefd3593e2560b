/*
 * Walks a folder tree into a map from request path to content, then answers lookups from that map
 * alone. Load resolves the root and starts the recursion; the folders seen and the byte total are
 * shared by all its levels, so the caps hold for the whole tree. There is no lock, so Load must
 * have returned before other threads call Find.
 */
#include "PageFiles.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "ServedContent.h"

namespace {

std::string RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  std::string result = real ? real : "";
  std::free(real);
  return result;
}

bool EndsWith(const std::string& text, const std::string& end) {
  // The size test comes first: for a shorter text the subtraction would wrap and compare would
  // throw.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

bool PageFiles::Load(const std::string& folder, std::string* error) {
  _files.clear();
  _seenFolders.clear();
  _bytes = 0;
  _root = RealPath(folder);
  if (_root.empty()) {
    *error = "expected the page's folder, found none at " + folder;
    return false;
  }
  const bool loaded = LoadFolder(_root, "/", error);
  _seenFolders.clear();
  // A load that fails midway leaves no files, rather than part of a page.
  if (!loaded) _files.clear();
  return loaded;
}

bool PageFiles::LoadFolder(const std::string& folder, const std::string& prefix,
                           std::string* error) {
  struct stat info;
  // Device and inode name a folder whatever path led to it, so a link back to a parent ends here
  // instead of recursing without end.
  if (stat(folder.c_str(), &info) != 0 || !_seenFolders.insert({info.st_dev, info.st_ino}).second)
    return true;
  DIR* directory = opendir(folder.c_str());
  if (!directory) {
    *error = "expected a readable folder of the page, found " + folder;
    return false;
  }
  std::vector<std::string> names;
  while (const dirent* entry = readdir(directory))
    if (entry->d_name[0] != '.') names.push_back(entry->d_name);
  closedir(directory);
  // The order decides which path wins when two lead to one folder: with a folder "a" and a link
  // "b" to it, the files are found under "/a/" and none under "/b/".
  std::sort(names.begin(), names.end());

  for (const std::string& name : names) {
    std::string path = folder + "/" + name;
    if (lstat(path.c_str(), &info) != 0) continue;
    if (S_ISLNK(info.st_mode)) {
      path = RealPath(path);
      // This stat refills info from the link's target, which the tests of type and size below then
      // judge.
      if (path.empty() || !Inside(path) || stat(path.c_str(), &info) != 0) continue;
    }
    if (S_ISDIR(info.st_mode)) {
      if (!LoadFolder(path, prefix + name + "/", error)) return false;
      continue;
    }
    if (!S_ISREG(info.st_mode)) continue;
    // The size is checked before the file is read; a total of exactly MaxBytes still passes.
    if (_files.size() >= MaxFiles || _bytes + static_cast<std::size_t>(info.st_size) > MaxBytes) {
      *error = "expected a page of at most " + std::to_string(MaxFiles) + " files and " +
               std::to_string(MaxBytes >> 20) + " MB, found more in " + _root;
      return false;
    }
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    // An empty file sets the fail bit on bytes, not on file, so it still loads.
    if (!file) {
      *error = "expected a readable file of the page, found " + path;
      return false;
    }
    auto content = std::make_shared<ServedContent>(bytes.str(), TypeOf(name));
    content->Gzipped();  // now, once, rather than on the first request
    _bytes += content->Bytes().size();
    _files.emplace(prefix + name, std::move(content));
  }
  return true;
}

bool PageFiles::Inside(const std::string& realPath) const {
  // The '/' after the root matters: with the root "/srv/page", "/srv/page2/x" begins the same but
  // lies outside.
  return realPath == _root ||
         (realPath.size() > _root.size() && realPath.compare(0, _root.size(), _root) == 0 &&
          realPath[_root.size()] == '/');
}

std::shared_ptr<const ServedContent> PageFiles::Find(const std::string& requestPath) const {
  // The path is matched as it stands: "/app" without its last slash does not find
  // "/app/index.html".
  auto found = _files.find(
      !requestPath.empty() && requestPath.back() == '/' ? requestPath + "index.html" : requestPath);
  return found == _files.end() ? nullptr : found->second;
}

std::string PageFiles::TypeOf(const std::string& fileName) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".txt", "text/plain; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/vnd.microsoft.icon"},
      {".woff2", "font/woff2"},
      {".wasm", "application/wasm"},
      {".glb", "model/gltf-binary"},
  };
  // The dot is part of the ending, so "a.mjs" does not match ".js", and "main.js.map" matches
  // ".map". Case counts: "A.PNG" gets the fallback type.
  for (const auto& type : kTypes)
    if (EndsWith(fileName, type.first)) return type.second;
  // LICENSE and the like.
  if (fileName.find('.') == std::string::npos) return "text/plain; charset=utf-8";
  return "application/octet-stream";
}
