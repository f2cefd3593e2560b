#include "SessionImports.h"

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "VORPLMCoreType.h"
#include "VORPathElement.h"

#ifdef VORHOST_HAVE_STEP
#include "VORStepImport.h"
#endif

namespace {

#ifdef VORHOST_HAVE_STEP
const size_t kMaxTreeLines = 100000;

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
// second, and its end: the phase, its share done, the time so far and, once a phase has run a
// while, when it should end.
struct ProgressLine {
  std::string file;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last = start;
  std::chrono::steady_clock::time_point phaseStart = start;
  std::string phase;
  bool shown = false;

  static void Report(void* context, double done, const char* phase) {
    ProgressLine* self = static_cast<ProgressLine*>(context);
    const auto now = std::chrono::steady_clock::now();
    if (self->phase != phase) {
      self->phase = phase;
      self->phaseStart = now;
    }
    if (now - self->start < std::chrono::seconds(1)) return;
    if (self->shown && now - self->last < std::chrono::seconds(1)) return;
    self->shown = true;
    self->last = now;
    const double elapsed = std::chrono::duration<double>(now - self->start).count();
    const double inPhase = std::chrono::duration<double>(now - self->phaseStart).count();
    char estimate[64] = "";
    if (done > 0.05 && done < 1.0 && inPhase > 1.0)
      std::snprintf(estimate, sizeof estimate, ", about %.0f s left in it",
                    inPhase * (1.0 - done) / done);
    // Open CASCADE's parser says nothing while it parses: the file's size tells what it faces.
    if (std::strcmp(phase, "reading") == 0) {
      struct stat status;
      const double megabytes =
          stat(self->file.c_str(), &status) == 0 ? status.st_size / (1024.0 * 1024.0) : 0.0;
      std::fprintf(stderr, "vorhost: importing %s: reading its %.0f MB (%.0f s so far)\n",
                   self->file.c_str(), megabytes, elapsed);
      return;
    }
    std::fprintf(stderr, "vorhost: importing %s: %s %d%%%s (%.0f s so far)\n", self->file.c_str(),
                 phase, static_cast<int>(done * 100.0 + 0.5), estimate, elapsed);
  }
  // Only a read that succeeded says it ended: a failed one is followed by its error.
  void Finish(bool succeeded) const {
    if (!shown || !succeeded) return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "vorhost: imported %s in %.1f s\n", file.c_str(), seconds);
  }
};
#endif

#ifdef VORHOST_HAVE_STEP
// Ctrl-C while a worker reads ends that read, not the session: the worker runs in a process
// group of its own, so the terminal's SIGINT reaches only vorhost, which passes it on as a
// cancel. The handler before is put back afterwards.
class InterruptCancels {
 public:
  InterruptCancels() {
    _flag = 0;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = &InterruptCancels::OnInterrupt;
    sigemptyset(&action.sa_mask);
    _installed = sigaction(SIGINT, &action, &_before) == 0;
  }
  ~InterruptCancels() {
    if (_installed) sigaction(SIGINT, &_before, nullptr);
  }
  const volatile int* Flag() const { return &_flag; }

 private:
  static void OnInterrupt(int) { _flag = 1; }
  static volatile sig_atomic_t _flag;
  struct sigaction _before;
  bool _installed = false;
};
volatile sig_atomic_t InterruptCancels::_flag = 0;
#endif

#ifdef VORHOST_HAVE_STEP
VORStepImport::Options ReadOptions(const ImportSettings& settings,
                                   const std::string& workerProgram) {
  VORStepImport::Options options;
  options.workerProgram = workerProgram.empty() ? nullptr : workerProgram.c_str();
  options.timeLimitSeconds = settings.timeLimitSeconds;
  options.memoryLimitMegabytes = settings.EffectiveMemoryLimit();
  options.useCache = settings.useCache ? 1 : 0;
  options.cacheLimitMegabytes = settings.cacheLimitMegabytes;
  return options;
}
#endif

#ifndef VORHOST_HAVE_STEP
const char kNoStep[] = "expected vorhost built with the STEP importer (Open CASCADE), found none";
#endif

}  // namespace

SessionImports::~SessionImports() {
  Clear();
}

void SessionImports::Configure(const ImportSettings& settings, const std::string& workerProgram) {
  _settings = settings;
  _workerProgram = workerProgram;
}

bool SessionImports::Prepare(const std::string& file, const volatile int* cancel,
                             void (*progress)(void* context, double done, const char* phase),
                             void* progressContext, std::string* message) {
#ifdef VORHOST_HAVE_STEP
  VORStepImport::Options options = ReadOptions(_settings, _workerProgram);
  options.cancel = cancel;
  options.progress = progress;
  options.progressContext = progressContext;
  Prepared prepared;
  std::string error;
  bool read = true;
  if (FAILED(VORStepImport::ReadProductFile(file.c_str(), options, &prepared.productFile,
                                            &prepared.temporary, &error))) {
    prepared = Prepared();
    prepared.error = "expected a STEP file that can be imported, found " + error;
    *message = prepared.error;
    read = false;
  }
  std::lock_guard<std::mutex> lock(_preparedMutex);
  Prepared& slot = _prepared[file];
  if (slot.temporary) std::remove(slot.productFile.c_str());
  slot = prepared;
  return read;
#else
  (void)file;
  (void)cancel;
  (void)progress;
  (void)progressContext;
  *message = kNoStep;
  return false;
#endif
}

bool SessionImports::Import(const std::string& file, const std::string& name,
                            std::string* summary, std::string* message) {
#ifdef VORHOST_HAVE_STEP
  if (!name.empty() && _imports.count(name)) {
    *message = "expected a new import name, found '" + name + "' imported already";
    return false;
  }
  Prepared prepared;
  {
    std::lock_guard<std::mutex> lock(_preparedMutex);
    auto found = _prepared.find(file);
    if (found != _prepared.end()) {
      prepared = found->second;
      _prepared.erase(found);
    }
  }
  ProgressLine progress;
  progress.file = file;
  VORStepImport* import = nullptr;
  std::string error;
  HRESULT result = E_FAIL;
  if (!prepared.error.empty()) {
    *message = prepared.error;
    return false;
  }
  if (!prepared.productFile.empty()) {
    result = VORStepImport::ImportProductFile(prepared.productFile.c_str(), file.c_str(),
                                              name.c_str(), &import, &error);
    if (prepared.temporary) std::remove(prepared.productFile.c_str());
  } else {
    VORStepImport::Options options = ReadOptions(_settings, _workerProgram);
    options.progress = &ProgressLine::Report;
    options.progressContext = &progress;
    InterruptCancels interrupt;
    options.cancel = interrupt.Flag();
    result = VORStepImport::Import(file.c_str(), name.c_str(), options, &import, &error);
  }
  progress.Finish(SUCCEEDED(result) && import);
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
  for (const std::string& warning : import->GetWarnings())
    *summary += "\nwarning: " + file + ": " + warning;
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
      if (row.label != row.pathName.substr(row.pathName.find_last_of(":/") + 1))
        line += "  \"" + row.label + "\"";
      std::vector<std::string>* lines = static_cast<std::vector<std::string>*>(context);
      lines->push_back(line);
      return lines->size() < kMaxTreeLines ? 1 : 0;
    }
  };
  import->VisitRows(&Visit::Row, lines);
  // A tree that expands beyond what a person reads (a product used twice by the one above, 30
  // levels deep, is a billion rows) is cut, and says so.
  const long rows = import->GetCounts().rows;
  if (rows > static_cast<long>(lines->size()))
    lines->push_back("... and " + std::to_string(rows - static_cast<long>(lines->size())) +
                     " more rows (a tree shows its first " + std::to_string(kMaxTreeLines) +
                     ")");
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
      _names.erase(path->second);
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
  _names[path] = pathName;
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

void SessionImports::DropPrepared() {
  std::lock_guard<std::mutex> lock(_preparedMutex);
  for (auto& entry : _prepared)
    if (entry.second.temporary) std::remove(entry.second.productFile.c_str());
  _prepared.clear();
}

void SessionImports::Clear() {
  DropPrepared();
  for (auto& entry : _paths) entry.second->Release();
  _paths.clear();
  _names.clear();
#ifdef VORHOST_HAVE_STEP
  for (auto& entry : _imports) delete entry.second;
#endif
  _imports.clear();
}

std::string SessionImports::NameOf(const VORPathElement* path) const {
  auto known = _names.find(path);
  return known == _names.end() ? std::string() : known->second;
}
