/*
 * Keeps the models imported from STEP files, by name, together with the path elements made from
 * them. A file comes in one of two ways: Prepare reads it ahead and leaves its tables for Import
 * to build from, or Import reads it itself, with a progress line and Ctrl-C as cancel. Path then
 * makes elements on demand and keeps one reference on each, which Unimport and Clear give up
 * before they delete the model. The mutex guards the prepared reads alone; the maps of models and
 * paths are used without a lock. Built without the importer, the calls that need it fail with one
 * fixed message.
 */
#include "SessionImports.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "ImportProgressLine.h"
#include "SessionWords.h"
#include "VORPLMCoreType.h"
#include "VORPathElement.h"

#ifdef VORHOST_HAVE_STEP
#include "VORStepImport.h"
#endif

namespace {

#ifdef VORHOST_HAVE_STEP
// Caps the size of the caller's vector, so it counts lines, not rows, and includes lines the
// vector held before.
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

#endif

#ifdef VORHOST_HAVE_STEP
// Ctrl-C while a worker reads ends that read, not the session: the worker runs in a process
// group of its own, so the terminal's SIGINT reaches only vorhost, which passes it on as a
// cancel. The handler before is put back afterwards.
class InterruptCancels {
 public:
  // The flag is reset before the handler goes in, so a Ctrl-C from an earlier read cannot cancel
  // this one.
  InterruptCancels() {
    _flag = 0;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = &InterruptCancels::OnInterrupt;
    sigemptyset(&action.sa_mask);
    _installed = sigaction(SIGINT, &action, &_before) == 0;
  }
  // If the install failed, _before was never filled in and must not be put back.
  ~InterruptCancels() {
    if (_installed) sigaction(SIGINT, &_before, nullptr);
  }
  const volatile int* Flag() const { return &_flag; }

 private:
  // A handler gets no context pointer, so the flag is static and two of these objects must not be
  // alive at once. It does nothing but store to a volatile sig_atomic_t, which is allowed at any
  // point of interruption.
  static void OnInterrupt(int) { _flag = 1; }
  static volatile sig_atomic_t _flag;
  struct sigaction _before;
  bool _installed = false;
};
volatile sig_atomic_t InterruptCancels::_flag = 0;
#endif

#ifdef VORHOST_HAVE_STEP
// The options borrow the characters of workerProgram, so that string must outlive them; both
// callers pass the member. Cancel and progress are left for the caller to set.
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

// Prepare reads these two members without a lock, so they must not be changed while one runs on
// another thread.
void SessionImports::Configure(const ImportSettings& settings, const std::string& workerProgram) {
  _settings = settings;
  _workerProgram = workerProgram;
}

// The outcome is stored under the exact file string, and Import finds it only when given the same
// spelling. A failure is stored too, so Import reports it without reading the file again.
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
  // Taken into memory here, so that the host's thread only builds.
  prepared.tables = VORStepImport::ReadTables(file.c_str(), options, nullptr, &error);
  const bool read = prepared.tables != nullptr;
  if (!read) {
    // The flag is looked at only after a failed read: a read that completes although a cancel came
    // in still counts as good.
    prepared.cancelled = cancel && *cancel;
    prepared.error = prepared.cancelled
                         ? "import of " + file + " cancelled"
                         : "expected a STEP file that can be imported, found " + error;
    *message = prepared.error;
  }
  // The lock is taken only now, so a long read never holds up Import or DropPrepared. A second
  // Prepare of the same file replaces the first one's outcome.
  std::lock_guard<std::mutex> lock(_preparedMutex);
  Prepared& slot = _prepared[file];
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
                            std::string* summary, std::string* message, bool* cancelledOut) {
  if (cancelledOut) *cancelledOut = false;
#ifdef VORHOST_HAVE_STEP
  // A name given by the caller is checked before the costly read. An empty one cannot be, since
  // the name is then known only from the finished model; that case is caught further down.
  if (!name.empty() && _imports.count(name)) {
    *message = "expected a new import name, found '" + name + "' imported already";
    return false;
  }
  Prepared prepared;
  {
    // The entry is taken out whatever it holds, so it serves one Import. After a prepared failure,
    // a second try reads the file afresh.
    std::lock_guard<std::mutex> lock(_preparedMutex);
    auto found = _prepared.find(file);
    if (found != _prepared.end()) {
      prepared = found->second;
      _prepared.erase(found);
    }
  }
  struct winsize size;
  const bool terminal = isatty(STDERR_FILENO) != 0;
  // Zero columns stands for an unknown width; size is read only when ioctl has filled it in.
  const int columns =
      terminal && ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? static_cast<int>(size.ws_col) : 0;
  ImportProgressLine progress(file, stderr, terminal, columns);
  VORStepImport* import = nullptr;
  std::string error;
  HRESULT result = E_FAIL;
  bool cancelled = false;
  if (!prepared.error.empty()) {
    *message = prepared.error;
    if (cancelledOut) *cancelledOut = prepared.cancelled;
    return false;
  }
  if (prepared.tables) {
    result = VORStepImport::BuildLoaded(prepared.tables, file.c_str(), name.c_str(), &import,
                                        &error);
  } else {
    VORStepImport::Options options = ReadOptions(_settings, _workerProgram);
    options.progress = &ImportProgressLine::Report;
    options.progressContext = &progress;
    // Lives only for this block, so once the read is over Ctrl-C goes to the previous handler
    // again.
    InterruptCancels interrupt;
    options.cancel = interrupt.Flag();
    result = VORStepImport::Import(file.c_str(), name.c_str(), options, &import, &error);
    cancelled = *interrupt.Flag() != 0;
  }
  progress.Finish(SUCCEEDED(result) && import);
  if (FAILED(result) || !import) {
    // A cancel is the user's doing, not the file's fault.
    *message = cancelled ? "import of " + file + " cancelled"
                         : "expected a STEP file that can be imported, found " + error;
    if (cancelledOut) *cancelledOut = cancelled;
    return false;
  }
  // Reached with a clash when no name was given and the model's own is taken. No path has been
  // made from the new model yet, so it can simply be deleted.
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

bool SessionImports::Tree(const std::string& name, bool wholePaths,
                          std::vector<std::string>* lines, std::string* message) {
#ifdef VORHOST_HAVE_STEP
  const VORStepImport* import = Find(name);
  if (!import) {
    *message = "expected an imported model's name, found '" + name + "'";
    return false;
  }
  struct Visit {
    std::vector<std::string>* lines;
    long rows;
    // With a 3D pick a row adds two lines, so the list can end one line over the cap.
    static int Path(void* context, const VORStepImport::Row& row) {
      Visit* self = static_cast<Visit*>(context);
      ++self->rows;
      self->lines->push_back(row.pathName + "  " + CoreTypeName(row.coreType));
      if (!row.pickPathName.empty())
        self->lines->push_back(row.pickPathName + "  " + CoreTypeName(PLMCoreRepInstance));
      return self->lines->size() < kMaxTreeLines ? 1 : 0;
    }
    // Depth 2 indents by four spaces. The label is added only when it differs from the last part
    // of the path: for "gear:axle/pin", the label "pin" adds nothing, while "Pin 4" is shown in
    // quotes.
    static int Row(void* context, const VORStepImport::Row& row) {
      std::string line(static_cast<size_t>(row.depth) * 2, ' ');
      line += row.pathName + "  " + CoreTypeName(row.coreType);
      if (!row.pickPathName.empty())
        line += "  3D " + row.pickPathName.substr(row.pickPathName.rfind('/') + 1) + " " +
                CoreTypeName(PLMCoreRepInstance);
      if (row.label != row.pathName.substr(row.pathName.find_last_of(":/") + 1))
        line += "  \"" + row.label + "\"";
      ++static_cast<Visit*>(context)->rows;
      std::vector<std::string>* lines = static_cast<Visit*>(context)->lines;
      lines->push_back(line);
      return lines->size() < kMaxTreeLines ? 1 : 0;
    }
  } visit{lines, 0};
  import->VisitRows(wholePaths ? &Visit::Path : &Visit::Row, &visit);
  // A tree that expands beyond what a person reads (a product used twice by the one above, 30
  // levels deep, is a billion rows) is cut, and says so.
  const long rows = import->GetCounts().rows;
  // With 250000 rows and 100000 visited, the last line tells of 150000 more.
  if (rows > visit.rows)
    lines->push_back("... and " + std::to_string(rows - visit.rows) +
                     " more rows (a tree shows its first " + std::to_string(kMaxTreeLines) +
                     ")");
  return true;
#else
  (void)name;
  (void)wholePaths;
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
  // The colon keeps "gear" from also matching the paths of "gear2".
  const std::string prefix = name + ":";
  for (auto path = _paths.begin(); path != _paths.end();) {
    if (path->first.compare(0, prefix.size(), prefix) == 0) {
      // The name goes before the reference does: a later element could get the same address and
      // would otherwise be found under the old name.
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

// The returned element is borrowed: the map holds its reference until Unimport or Clear, and
// asking again for the same string gives the same element.
VORPathElement* SessionImports::Path(const std::string& pathName, std::string* message) {
  auto known = _paths.find(pathName);
  if (known != _paths.end()) return known->second;
#ifdef VORHOST_HAVE_STEP
  std::string name;
  if (!VORStepImport::SplitPathName(pathName.c_str(), &name, nullptr) || !Find(name)) {
    *message = "expected a declared path or a path of an imported model, found '" +
               SessionWords::ShownPath(pathName) + "'";
    return nullptr;
  }
  VORPathElement* path = Find(name)->MakePath(pathName.c_str());
  // MakePath returns null for two reasons. If the row exists, the element could not be allocated;
  // otherwise the model has no such path.
  if (!path && Find(name)->FindRow(pathName.c_str(), nullptr)) {
    *message = "expected memory for the path '" + SessionWords::ShownPath(pathName) +
               "', found the host allocator failing";
    return nullptr;
  }
  if (!path) {
    *message = "expected a path of " + name + " (see 'tree " + name + "'), found '" +
               SessionWords::ShownPath(pathName) + "'";
    return nullptr;
  }
  // Both maps must change together, as NameOf looks up by address what Path stores by name.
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

// Throws away reads that no Import has taken. A Prepare still running stores its outcome
// afterwards all the same.
void SessionImports::DropPrepared() {
  std::lock_guard<std::mutex> lock(_preparedMutex);
  _prepared.clear();
}

// Leaves all maps empty, so calling it again, as the destructor may, does nothing more.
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

// The pointer is only compared, never followed, so null or an unknown address gives an empty
// string.
std::string SessionImports::NameOf(const VORPathElement* path) const {
  auto known = _names.find(path);
  return known == _names.end() ? std::string() : known->second;
}
