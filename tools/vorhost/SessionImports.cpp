#include "SessionImports.h"

#include <chrono>
#include <cstdio>

#include "VORPLMCoreType.h"
#include "VORPathElement.h"

#ifdef VORHOST_HAVE_STEP
#include "VORStepImport.h"
#endif

namespace {

#ifdef VORHOST_HAVE_STEP
const char* CoreTypeName(int coreType) {
  switch (coreType) {
    case PLMCoreReference:
      return "PLMCoreReference";
    case PLMCoreInstance:
      return "PLMCoreInstance";
    case PLMCoreRepReference:
      return "PLMCoreRepReference";
    case PLMCoreRepInstance:
      return "PLMCoreRepInstance";
    default:
      return "?";
  }
}

// Shows a read's progress on standard error once it has taken a second, then at most a line a
// second, and its end.
struct ProgressLine {
  std::string file;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last = start;
  bool shown = false;

  static void Report(void* context, double done, const char* phase) {
    ProgressLine* self = static_cast<ProgressLine*>(context);
    const auto now = std::chrono::steady_clock::now();
    if (now - self->start < std::chrono::seconds(1)) return;
    if (self->shown && now - self->last < std::chrono::seconds(1)) return;
    self->shown = true;
    self->last = now;
    std::fprintf(stderr, "vorhost: importing %s: %s, %d%%\n", self->file.c_str(), phase,
                 static_cast<int>(done * 100.0 + 0.5));
  }
  void Finish() const {
    if (!shown) return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "vorhost: imported %s in %.1f s\n", file.c_str(), seconds);
  }
};
#endif

#ifndef VORHOST_HAVE_STEP
const char kNoStep[] = "expected vorhost built with the STEP importer (Open CASCADE), found none";
#endif

}  // namespace

SessionImports::~SessionImports() {
  Clear();
}

bool SessionImports::Import(const std::string& file, const std::string& name,
                            std::string* summary, std::string* message) {
#ifdef VORHOST_HAVE_STEP
  if (!name.empty() && _imports.count(name)) {
    *message = "expected a new import name, found '" + name + "' imported already";
    return false;
  }
  ProgressLine progress;
  progress.file = file;
  VORStepImport* import = nullptr;
  std::string error;
  const HRESULT result = VORStepImport::Import(file.c_str(), name.c_str(), &import, &error,
                                               &ProgressLine::Report, &progress);
  progress.Finish();
  if (FAILED(result) || !import) {
    *message = "expected a STEP file that can be imported, found " + error;
    return false;
  }
  if (_imports.count(import->GetName())) {
    *message = "expected a new import name, found '" + import->GetName() +
               "' imported already (name this one with 'as NAME')";
    delete import;
    return false;
  }
  _imports[import->GetName()] = import;
  const VORStepImport::Counts c = import->GetCounts();
  *summary = "imported " + import->GetName() + " from " + file + ": " +
             std::to_string(c.products) + " products, " + std::to_string(c.occurrences) +
             " occurrences, " + std::to_string(c.shapes) + " shapes, " +
             std::to_string(c.shapeOccurrences) + " shape occurrences; " +
             std::to_string(c.rows) + " tree rows, " + std::to_string(c.pickPaths) +
             " 3D picks";
  return true;
#else
  (void)file;
  (void)name;
  (void)summary;
  *message = kNoStep;
  return false;
#endif
}

bool SessionImports::Tree(const std::string& name, std::vector<std::string>* lines,
                          std::string* message) {
#ifdef VORHOST_HAVE_STEP
  const VORStepImport* import = Find(name);
  if (!import) {
    *message = "expected an imported model's name, found '" + name + "'";
    return false;
  }
  struct Visit {
    static int Row(void* context, const VORStepImport::Row& row) {
      std::string line(static_cast<size_t>(row.depth) * 2, ' ');
      line += row.pathName + "  " + CoreTypeName(row.coreType);
      if (!row.pickPathName.empty())
        line += "  3D " + row.pickPathName.substr(row.pickPathName.rfind('/') + 1) + " " +
                CoreTypeName(PLMCoreRepInstance);
      if (row.named && row.label != row.pathName.substr(row.pathName.find_last_of(":/") + 1))
        line += "  \"" + row.label + "\"";
      static_cast<std::vector<std::string>*>(context)->push_back(line);
      return 1;
    }
  };
  import->VisitRows(&Visit::Row, lines);
  return true;
#else
  (void)name;
  (void)lines;
  *message = kNoStep;
  return false;
#endif
}

bool SessionImports::Unimport(const std::string& name, std::string* message) {
  auto it = _imports.find(name);
  if (it == _imports.end()) {
    *message = "expected an imported model's name, found '" + name + "'";
    return false;
  }
  const std::string prefix = name + ":";
  for (auto path = _paths.begin(); path != _paths.end();) {
    if (path->first.compare(0, prefix.size(), prefix) == 0) {
      path->second->Release();
      path = _paths.erase(path);
    } else {
      ++path;
    }
  }
#ifdef VORHOST_HAVE_STEP
  delete it->second;
#endif
  _imports.erase(it);
  return true;
}

VORPathElement* SessionImports::Path(const std::string& pathName, std::string* message) {
  auto known = _paths.find(pathName);
  if (known != _paths.end()) return known->second;
#ifdef VORHOST_HAVE_STEP
  std::string name;
  if (!VORStepImport::SplitPathName(pathName.c_str(), &name, nullptr) || !Find(name)) {
    *message = "expected a declared path or a path of an imported model, found '" + pathName + "'";
    return nullptr;
  }
  VORPathElement* path = Find(name)->MakePath(pathName.c_str());
  if (!path && Find(name)->FindRow(pathName.c_str(), nullptr)) {
    *message = "expected memory for the path '" + pathName + "', found the host allocator failing";
    return nullptr;
  }
  if (!path) {
    *message = "expected a path of " + name + " (see 'tree " + name + "'), found '" + pathName +
               "'";
    return nullptr;
  }
  _paths[pathName] = path;
  return path;
#else
  *message = kNoStep;
  return nullptr;
#endif
}

const VORStepImport* SessionImports::Find(const std::string& name) const {
  auto it = _imports.find(name);
  return it == _imports.end() ? nullptr : it->second;
}

std::vector<std::string> SessionImports::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : _imports) names.push_back(entry.first);
  return names;
}

void SessionImports::Clear() {
  for (auto& entry : _paths) entry.second->Release();
  _paths.clear();
#ifdef VORHOST_HAVE_STEP
  for (auto& entry : _imports) delete entry.second;
#endif
  _imports.clear();
}

std::string SessionImports::NameOf(const VORPathElement* path) const {
  for (const auto& entry : _paths)
    if (entry.second == path) return entry.first;
  return "";
}
