/*
 * Brings a STEP file in as a model and answers questions about its tree. Import reads directly
 * when neither worker nor cache is asked for; otherwise ReadTables goes through a product file, a
 * cache entry or a temporary, which ReadProductFile finds or makes. Both ways end in Build, which
 * checks the tables and moves them into the model that the import owns. The other methods walk
 * that model for rows, paths, objects or a GLB. Failures come back as E_FAIL or null, with a text
 * in error where there is one.
 */
#include "VORStepImport.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "VORPathElement.h"
#include "VORStepGlbWriter.h"
#include "VORStepModel.h"
#include "VORStepNavObject.h"
#include "VORStepCache.h"
#include "VORStepProductFile.h"
#include "VORStepProductTables.h"
#include "VORStepReader.h"
#include "VORStepWorker.h"

namespace {

std::string StemOf(const std::string& filePath) {
  const size_t slash = filePath.find_last_of('/');
  std::string stem = slash == std::string::npos ? filePath : filePath.substr(slash + 1);
  const size_t dot = stem.find_last_of('.');
  if (dot != std::string::npos && dot > 0) stem.resize(dot);
  return stem;
}

}  // namespace

// Sets *out only on success, so callers clear it beforehand. The tables are used up once the check
// has passed.
HRESULT VORStepImport::Build(VORStepProductTables&& tables, const std::string& path,
                             const char* name, VORStepImport** out, std::string* error) {
  std::string why;
  // Checked before anything is built: tables can come from a stored file, and one with bad
  // contents should end here with a reason.
  if (!VORStepModel::Check(tables, &why)) {
    if (error) *error = path + ": " + why;
    return E_FAIL;
  }
  std::unique_ptr<VORStepModel> model(new (std::nothrow) VORStepModel);
  if (!model) {
    if (error) *error = path + ": out of memory";
    return E_FAIL;
  }
  // The model's names and tables are standard containers: a shortage of memory while a large
  // model is built ends the import here, with everything it built, rather than in the caller.
  try {
    model->filePath = path;
    model->fileStem = StemOf(path);
    // No name, or an empty one, falls back to the file's stem. Either goes through SessionName,
    // and FindRow and MakePath compare against the result.
    model->name = SessionName(name && *name ? std::string(name) : StemOf(path));
    if (!model->Build(std::move(tables))) {
      if (error) *error = path + ": the host allocator failed";
      return E_FAIL;  // the model, and whatever it holds, goes with it
    }
  } catch (const std::bad_alloc&) {
    if (error) *error = path + ": out of memory";
    return E_FAIL;
  }
  VORStepModel::DeclareTypes();
  VORStepImport* import = new (std::nothrow) VORStepImport(std::move(model));
  if (!import) {
    if (error) *error = path + ": out of memory";
    return E_FAIL;
  }
  *out = import;
  return S_OK;
}

HRESULT VORStepImport::Import(const char* filePath, const char* name, VORStepImport** out,
                              std::string* error, ProgressFunction progress,
                              void* progressContext) {
  Options options;
  options.progress = progress;
  options.progressContext = progressContext;
  return Import(filePath, name, options, out, error);
}

// The direct way: the tables stay in memory and go straight into Build, with no product file.
// Import has already checked and cleared out.
HRESULT VORStepImport::ReadHere(const char* filePath, const char* name, const Options& options,
                                VORStepImport** out, std::string* error) {
  const std::string path = filePath ? filePath : "";
  if (path.empty()) {
    if (error) *error = path + ": no file or no place for the import";
    return E_FAIL;
  }
  std::string why;
  VORStepProductTables tables;
  try {
    VORStepReader::Options readOptions;
    readOptions.deflection = options.linearDeflection > 0 ? options.linearDeflection : 0.0;
    readOptions.meshAllowanceSeconds = options.meshAllowanceSeconds;
    if (!VORStepReader::Read(path, readOptions, &tables, &why, options.progress,
                             options.progressContext)) {
      if (error) *error = path + ": " + why;
      return E_FAIL;
    }
  } catch (const std::bad_alloc&) {
    if (error) *error = path + ": out of memory";
    return E_FAIL;
  }
  return Build(std::move(tables), path, name, out, error);
}

// For callers who need not know whether the cache answered.
HRESULT VORStepImport::ReadProductFile(const char* filePath, const Options& options,
                                       std::string* productFile, int* temporary,
                                       std::vector<std::string>* warnings, std::string* error) {
  int hit = 0;
  return ReadProductFile(filePath, options, productFile, temporary, &hit, warnings, error);
}

std::string VORStepImport::CacheWarning(const std::string& problem) {
  return "the cache could not be written (" + problem + "): this read was handed over through a "
         "temporary file and is not kept";
}

// On S_OK productFile names the file to load, and a temporary of 1 obliges the caller to delete it
// after use. On failure productFile is empty and temporary 0. loaded, when given, is filled only
// on a hit; after a fresh read the caller loads the file itself. hit must not be null.
HRESULT VORStepImport::ReadProductFile(const char* filePath, const Options& options,
                                       std::string* productFile, int* temporary, int* hit,
                                       std::vector<std::string>* warnings, std::string* error,
                                       VORStepProductTables* loaded) {
  *hit = 0;
  const std::string path = filePath ? filePath : "";
  if (!productFile || !temporary || path.empty()) {
    if (error) *error = path + ": no file or no place for the product file";
    return E_FAIL;
  }
  productFile->clear();
  *temporary = 0;
  std::string why;
  VORStepProductFile::Key key;
  std::string target;
  std::string fallback;
  try {
    // Hashing opens without blocking and reads only a regular file: a pipe or a device is an
    // error here at once.
    if (!VORStepProductFile::HashFile(path, &key, &why)) {
      if (error) *error = path + ": " + why;
      return E_FAIL;
    }
    // Normalised before the key is used, so that -1 and 0 lead to the same entry. The worker gets
    // this key and the reader below this deflection.
    key.deflection = options.linearDeflection > 0 ? options.linearDeflection : 0.0;
    std::string folder;
    std::string entry;
    std::string cacheProblem;
    if (options.useCache) {
      if (VORStepCache::Open(options.cacheFolder, &folder, &why)) {
        entry = VORStepCache::EntryPath(folder, key);
        // With the tables wanted, an entry answers only when they would build: one damaged in a
        // way its checksum missed is read again rather than fail on the cache's account.
        const bool answers = loaded ? VORStepProductFile::Read(entry, &key, loaded, &why) &&
                                          VORStepModel::Check(*loaded, &why)
                                    : VORStepProductFile::Verify(entry, key, &why);
        // A failed read or check may leave tables half filled; the caller gets them back empty.
        if (loaded && !answers) *loaded = VORStepProductTables();
        if (answers) {
          VORStepCache::Touch(entry);
          *productFile = entry;
          *hit = 1;
          return S_OK;
        }
      } else {
        // A cache that cannot be opened does not fail the import: entry stays empty, the read goes
        // to a temporary, and the problem becomes a warning.
        cacheProblem = why;
      }
    }
    // The read goes to the cache entry, with a temporary to fall back on when the entry cannot
    // be written; without a cache, to a temporary.
    if (entry.empty()) {
      target = VORStepCache::MakeTemporary(&why);
      if (target.empty()) {
        if (error) *error = path + ": " + why;
        return E_FAIL;
      }
      *temporary = 1;
    } else {
      target = entry;
      fallback = VORStepCache::MakeTemporary(&why);  // none: the entry alone
    }
    bool read = false;
    std::string storeProblem;
    // Both branches keep the same contract: the result is in target, or in fallback when
    // storeProblem is set, and why explains a false.
    if (options.workerProgram && *options.workerProgram) {
      read = VORStepWorker::Run(options, path, target, fallback, key, &storeProblem, &why);
    } else {
      VORStepReader::Options readOptions;
      readOptions.deflection = key.deflection;
      readOptions.meshAllowanceSeconds = options.meshAllowanceSeconds;
      VORStepProductTables tables;
      read = VORStepReader::Read(path, readOptions, &tables, &why, options.progress,
                                 options.progressContext) &&
             VORStepCache::Store(target, fallback, key, tables, &storeProblem, &why);
    }
    if (!read) {
      // Only temporaries are deleted here; a target that is the cache entry has temporary 0 and is
      // left alone.
      if (*temporary) std::remove(target.c_str());
      if (!fallback.empty()) std::remove(fallback.c_str());
      *temporary = 0;
      if (error) *error = path + ": " + why;
      return E_FAIL;
    }
    if (!storeProblem.empty()) {
      // The entry could not be written: the fallback holds the read.
      cacheProblem = storeProblem;
      // Clearing fallback keeps the removal below from deleting the file about to be handed over,
      // and clearing entry skips the size limit, which concerns cache entries only.
      target = fallback;
      fallback.clear();
      entry.clear();
      *temporary = 1;
    }
    // The entry was written, so the fallback is not needed.
    if (!fallback.empty()) std::remove(fallback.c_str());
    fallback.clear();
    if (!cacheProblem.empty() && warnings) warnings->push_back(CacheWarning(cacheProblem));
    if (!entry.empty()) {
      // Bytes, in 64-bit arithmetic: 512 megabytes are 536870912.
      const long long limit = options.cacheLimitMegabytes * 1024LL * 1024;
      // For an entry over the limit, temporary becomes 1 although the file lies in the cache, so
      // the caller deletes it after loading. Otherwise the folder is brought under the limit.
      struct stat status;
      // An entry larger than the whole cache is used once and not kept.
      if (stat(entry.c_str(), &status) == 0 && status.st_size > limit)
        *temporary = 1;
      else
        VORStepCache::Evict(folder, limit, entry);
    }
    *productFile = target;
    return S_OK;
  } catch (const std::bad_alloc&) {
    // The same tidying as for a failed read, for memory that ran out at any step above.
    if (*temporary && !target.empty()) std::remove(target.c_str());
    if (!fallback.empty()) std::remove(fallback.c_str());
    productFile->clear();
    *temporary = 0;
    if (error) *error = path + ": out of memory";
    return E_FAIL;
  }
}

// The second half of an import for a caller who already has the product file; that file is left in
// place. out is checked first, to spare a useless load.
HRESULT VORStepImport::ImportProductFile(const char* productFile, const char* filePath,
                                         const char* name,
                                         const std::vector<std::string>* warnings,
                                         VORStepImport** out, std::string* error) {
  if (out) *out = nullptr;
  if (!out) {
    if (error) *error = std::string(filePath ? filePath : "") + ": no place for the import";
    return E_FAIL;
  }
  std::shared_ptr<VORStepProductTables> tables =
      LoadProductFile(productFile, filePath, warnings, error);
  if (!tables) return E_FAIL;
  return BuildLoaded(tables, filePath, name, out, error);
}

// Reads without a key to compare, so the caller vouches that the file belongs to filePath. Returns
// null on failure, with the reason in error.
std::shared_ptr<VORStepProductTables> VORStepImport::LoadProductFile(
    const char* productFile, const char* filePath, const std::vector<std::string>* warnings,
    std::string* error) {
  const std::string path = filePath ? filePath : "";
  if (!productFile || path.empty()) {
    if (error) *error = path + ": no product file";
    return nullptr;
  }
  std::string why;
  try {
    std::shared_ptr<VORStepProductTables> tables = std::make_shared<VORStepProductTables>();
    if (!VORStepProductFile::Read(productFile, nullptr, tables.get(), &why)) {
      if (error) *error = path + ": its product file " + productFile + " is " + why;
      return nullptr;
    }
    // The warnings of this read, such as a cache that could not be written, come after those
    // stored in the file.
    if (warnings)
      tables->warnings.insert(tables->warnings.end(), warnings->begin(), warnings->end());
    return tables;
  } catch (const std::bad_alloc&) {
    if (error) *error = path + ": out of memory";
    return nullptr;
  }
}

// Moves the contents out of the shared tables: whoever else holds the pointer must not use them
// afterwards.
HRESULT VORStepImport::BuildLoaded(const std::shared_ptr<VORStepProductTables>& tables,
                                   const char* filePath, const char* name, VORStepImport** out,
                                   std::string* error) {
  if (out) *out = nullptr;
  const std::string path = filePath ? filePath : "";
  if (!out || !tables || path.empty()) {
    if (error) *error = path + ": no product tables or no place for the import";
    return E_FAIL;
  }
  return Build(std::move(*tables), path, name, out, error);
}

// Reads the caller's flag anew at each call. Without a flag nothing can be cancelled.
bool VORStepImport::Cancelled(const Options& options, const std::string& filePath,
                              std::string* error) {
  if (!options.cancel || !*options.cancel) return false;
  if (error) *error = filePath + ": cancelled";
  return true;
}

// Returns the tables, from the cache or a fresh read, or null when the read failed or was
// cancelled. A temporary product file is deleted here, not by the caller.
std::shared_ptr<VORStepProductTables> VORStepImport::ReadTables(const char* filePath,
                                                                const Options& options,
                                                                int* fromCache,
                                                                std::string* error) {
  if (fromCache) *fromCache = 0;
  const std::string path = filePath ? filePath : "";
  try {
    std::shared_ptr<VORStepProductTables> tables = std::make_shared<VORStepProductTables>();
    std::string productFile;
    int temporary = 0;
    int hit = 0;
    std::vector<std::string> warnings;
    if (FAILED(ReadProductFile(filePath, options, &productFile, &temporary, &hit, &warnings, error,
                               tables.get())))
      return nullptr;
    // A hit has filled the tables already and leaves temporary at 0, so there is nothing to load
    // or delete.
    if (hit) {
      if (fromCache) *fromCache = 1;
      return tables;
    }
    // From here a null pointer means failure, and it stays null if the cancel below skips the
    // load.
    tables.reset();
    if (options.progress) options.progress(options.progressContext, 0.0, "loading");
    if (!Cancelled(options, path, error))
      tables = LoadProductFile(productFile.c_str(), filePath, &warnings, error);
    // Deleted before the cancel is looked at again, and also when the load was skipped or failed.
    if (temporary) std::remove(productFile.c_str());
    if (tables && Cancelled(options, path, error)) tables.reset();
    return tables;
  } catch (const std::bad_alloc&) {
    if (error) *error = path + ": out of memory";
    return nullptr;
  }
}

// *out is set to null first and holds an import only on S_OK. Cancel is looked at around the load
// and after the build.
HRESULT VORStepImport::Import(const char* filePath, const char* name, const Options& options,
                              VORStepImport** out, std::string* error) {
  if (out) *out = nullptr;
  if (!out) {
    if (error) *error = std::string(filePath ? filePath : "") + ": no place for the import";
    return E_FAIL;
  }
  // Neither a worker nor the cache: nothing to hand over, so no product file in between.
  if (!(options.workerProgram && *options.workerProgram) && !options.useCache)
    return ReadHere(filePath, name, options, out, error);
  int cached = 0;
  std::shared_ptr<VORStepProductTables> tables = ReadTables(filePath, options, &cached, error);
  if (!tables) return E_FAIL;
  const HRESULT result = BuildLoaded(tables, filePath, name, out, error);
  if (FAILED(result)) return result;
  (*out)->_fromCache = cached;
  // A cancel while the import was built undoes it.
  if (Cancelled(options, filePath ? filePath : "", error)) {
    delete *out;
    *out = nullptr;
    return E_FAIL;
  }
  return S_OK;
}

int VORStepImport::WorkerMain(int argc, char** argv) {
  return VORStepWorker::Main(argc, argv);
}

const std::vector<std::string>& VORStepImport::GetWarnings() const {
  return _model->warnings;
}

int VORStepImport::CameFromCache() const {
  return _fromCache;
}

VORStepImport::VORStepImport(std::unique_ptr<VORStepModel> model) : _model(std::move(model)) {}

VORStepImport::~VORStepImport() {}

const std::string& VORStepImport::GetName() const {
  return _model->name;
}

const std::string& VORStepImport::GetFilePath() const {
  return _model->filePath;
}

VORStepImport::Counts VORStepImport::GetCounts() const {
  return _model->counts;
}

// visit goes on with a nonzero return and stops the walk with 0. Rows are made one at a time, so a
// large tree need not be held in memory.
long VORStepImport::VisitRows(int (*visit)(void* context, const Row& row), void* context) const {
  if (!visit) return 0;
  return _model->Visit([&](const VORStepModel::Walk& walk) {
    return visit(context, _model->RowOf(walk)) != 0;
  });
}

HRESULT VORStepImport::GetRows(std::vector<Row>* rows, long maxRows) const {
  if (!rows) return E_FAIL;
  rows->clear();
  // The count is known from the build, so a tree that is too large is refused before any row is
  // made, with rows left empty.
  if (_model->counts.rows > maxRows) return E_FAIL;
  rows->reserve(static_cast<size_t>(_model->counts.rows));
  _model->Visit([&](const VORStepModel::Walk& walk) {
    rows->push_back(_model->RowOf(walk));
    return true;
  });
  return S_OK;
}

// Returns 1 when the name starts with this import's name and the rest leads to a row, else 0. row
// may be null for a mere test.
int VORStepImport::FindRow(const char* pathName, Row* row) const {
  std::string importName;
  std::string rest;
  if (!SplitPathName(pathName, &importName, &rest) || importName != _model->name) return 0;
  VORStepModel::Walk walk;
  if (!_model->Resolve(rest, &walk)) return 0;
  if (row) *row = _model->RowOf(walk);
  return 1;
}

VORPathElement* VORStepImport::MakePath(const char* pathName) const {
  std::string importName;
  std::string rest;
  if (!SplitPathName(pathName, &importName, &rest) || importName != _model->name) return nullptr;
  VORStepModel::Walk walk;
  if (!_model->Resolve(rest, &walk)) return nullptr;
  return _model->MakePath(walk);
}

// All the paths or none: when one cannot be made, those before it are released. On S_OK the caller
// holds a reference to each and releases it.
HRESULT VORStepImport::MakePickPaths(std::vector<VORPathElement*>* paths, long maxPaths) const {
  if (!paths) return E_FAIL;
  paths->clear();
  if (_model->counts.pickPaths > maxPaths) return E_FAIL;
  paths->reserve(static_cast<size_t>(_model->counts.pickPaths));
  bool failed = false;
  _model->Visit([&](const VORStepModel::Walk& walk) {
    if (!_model->Pickable(walk)) return true;
    // The walk is const, so a copy is marked as ending in the shape rather than at the product's
    // row.
    VORStepModel::Walk pick = walk;
    pick.shape = 1;
    VORPathElement* path = _model->MakePath(pick);
    if (!path) {
      failed = true;
      return false;
    }
    paths->push_back(path);
    return true;
  });
  if (!failed) return S_OK;
  for (VORPathElement* path : *paths) path->Release();
  paths->clear();
  return E_FAIL;
}

// Hands out one path that is changed from pick to pick. A visitor who wants to keep it adds a
// reference, and the next pick then gets a new path. Stopping early by returning 0 still gives
// S_OK.
HRESULT VORStepImport::VisitPickPaths(int (*visit)(void* context, long index, VORPathElement* path),
                                      void* context, long maxPaths) const {
  if (!visit || _model->counts.pickPaths > maxPaths) return E_FAIL;
  VORPathElement* path = nullptr;
  std::vector<VORBaseUnknown*> objects;  // the pick's, root to leaf
  long index = 0;
  bool failed = false;
  _model->Visit([&](const VORStepModel::Walk& walk) {
    if (!_model->Pickable(walk)) return true;
    const VORStepModel::Root& root = _model->roots[walk.root];
    // From root to leaf: the root product, the occurrences of the walk, then the shape. A pick two
    // occurrences deep has four objects.
    objects.clear();
    objects.push_back(_model->ProductObject(root.product));
    for (int o : walk.occurrences) objects.push_back(_model->OccurrenceObject(o));
    objects.push_back(walk.occurrences.empty()
                          ? _model->RootShapeObject(walk.root)
                          : _model->OccurrenceShapeObject(walk.occurrences.back()));
    if (!path) path = new VORPathElement;
    if (!path || std::find(objects.begin(), objects.end(), nullptr) != objects.end()) {
      failed = true;
      return false;
    }
    // The objects it shares with the pick before stay where they are.
    int kept = 0;
    const int size = path->GetSize();
    // After P, A, B, S a pick of P, A, C, T keeps two elements, removes B and S and adds C and T.
    while (kept < size && kept < static_cast<int>(objects.size()) && (*path)[kept] == objects[kept])
      ++kept;
    path->RemoveElementsFrom(kept);
    for (std::size_t i = static_cast<std::size_t>(kept); i < objects.size(); ++i)
      path->AddChildElement(objects[i]);
    const int more = visit(context, index++, path);
    // A count above 1 means the visitor took a reference. Only our own is dropped, and the null
    // pointer has the next pick make a fresh path.
    if (path->GetRefCount() > 1) {  // kept by visit: it stays as it was handed over
      path->Release();
      path = nullptr;
    }
    return more != 0;
  });
  // The last path, if the visitor did not keep it.
  if (path) path->Release();
  return failed ? E_FAIL : S_OK;
}

// coreType picks the kind: 0 products, 1 occurrences, 2 shapes of products, 3 shapes of
// occurrences and then of roots. The first match in table order is returned, null when there is
// none. Each call searches from the start.
VORBaseUnknown* VORStepImport::FindObject(int coreType, const char* identifier) const {
  if (!identifier) return nullptr;
  const std::string wanted = identifier;
  // Objects are made when first asked for: the identifiers are matched, then the object made.
  const int products = static_cast<int>(_model->products.size());
  const int occurrences = static_cast<int>(_model->occurrences.size());
  switch (coreType) {
    case 0:
      for (int p = 0; p < products; ++p)
        if (_model->products[p].identifier == wanted) return _model->ProductObject(p);
      break;
    case 1:
      for (int o = 0; o < occurrences; ++o)
        if (_model->occurrences[o].identifier == wanted) return _model->OccurrenceObject(o);
      break;
    case 2:
      for (int p = 0; p < products; ++p) {
        const VORStepModel::Product& product = _model->products[p];
        // A product's shape goes by the product's identifier with .shape after it. Assemblies and
        // products without a shape are passed over.
        if (!product.assembly && product.shape >= 0 && product.identifier + ".shape" == wanted)
          return _model->ProductShapeObject(p);
      }
      break;
    case 3: {
      VORStepModel::Walk walk;
      // A walk of just the one occurrence is enough to ask for its shape's identifier, and it is
      // reused through the loop. For the roots it is emptied, as a root shape has no occurrence
      // above it.
      walk.occurrences.resize(1);
      for (int o = 0; o < occurrences; ++o) {
        walk.occurrences[0] = o;
        if (_model->occurrences[o].hasShape && _model->ShapeIdentifier(walk) == wanted)
          return _model->OccurrenceShapeObject(o);
      }
      walk.occurrences.clear();
      for (int r = 0; r < static_cast<int>(_model->roots.size()); ++r) {
        walk.root = r;
        if (_model->roots[r].hasShape && _model->ShapeIdentifier(walk) == wanted)
          return _model->RootShapeObject(r);
      }
      break;
    }
    default:
      break;
  }
  return nullptr;
}

// The bytes are complete before the file is opened, so a model that cannot be written leaves an
// existing file as it was.
HRESULT VORStepImport::WriteGlb(const char* glbPath, double linearDeflection,
                                std::string* error) const {
  if (!glbPath || !*glbPath) {
    if (error) *error = "no file to write";
    return E_FAIL;
  }
  std::string bytes;
  std::string why;
  if (FAILED(WriteGlbBytes(&bytes, linearDeflection, &why))) {
    if (error) *error = std::string(glbPath) + ": " + why;
    return E_FAIL;
  }
  std::ofstream file(glbPath, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closed before the test, since buffered data may fail only when flushed. A file that did not
  // open shows up in the same test.
  file.close();
  if (!file) {
    if (error) *error = std::string(glbPath) + ": " + std::strerror(errno);
    return E_FAIL;
  }
  return S_OK;
}

// bytes is empty after a failure. error, when given, carries no file name; WriteGlb puts its path
// in front.
HRESULT VORStepImport::WriteGlbBytes(std::string* bytes, double linearDeflection,
                                     std::string* error) const {
  if (!bytes) return E_FAIL;
  bytes->clear();
  // The meshes are fixed at import, so another deflection is refused rather than ignored; zero or
  // less accepts the one there is. The tolerance is 1e-9 up to a deflection of 1 and grows with it
  // beyond that.
  if (linearDeflection > 0.0 && std::fabs(linearDeflection - _model->deflection) >
                                    1e-9 * std::max(1.0, _model->deflection)) {
    if (error)
      *error = "the meshes were made at import with a deflection of " +
               std::to_string(_model->deflection) + " mm: import again with the one wanted";
    return E_FAIL;
  }
  // A file whose few products place each other many times over (each used twice by the one
  // above, 40 levels) expands to more picks than any page draws: say so rather than write on.
  if (_model->counts.pickPaths > MaxGlbNodes) {
    if (error)
      *error = "the model expands to " + std::to_string(_model->counts.pickPaths) +
               " placed parts, more than the " + std::to_string(MaxGlbNodes) +
               " a glTF is written for";
    return E_FAIL;
  }
  try {
    std::string why;
    if (!VORStepGlbWriter::Write(*_model, bytes, &why)) {
      if (error) *error = why;
      return E_FAIL;
    }
  } catch (const std::bad_alloc&) {
    bytes->clear();
    if (error) *error = "out of memory";
    return E_FAIL;
  }
  return S_OK;
}

// Splits at the first colon only: pump:a/b:c gives pump and a/b:c. A missing colon or an empty
// import name gives 0 with both outputs untouched; an empty rest is accepted. Either output may be
// null.
int VORStepImport::SplitPathName(const char* pathName, std::string* importName,
                                 std::string* rest) {
  if (!pathName) return 0;
  const char* colon = std::strchr(pathName, ':');
  if (!colon || colon == pathName) return 0;
  if (importName) importName->assign(pathName, colon);
  if (rest) rest->assign(colon + 1);
  return 1;
}

std::string VORStepImport::SessionName(const std::string& name) {
  // As the model's path segments: one '_' for each UTF-8 character, one for a stray byte.
  std::string out = VORStepModel::SegmentName(name);
  // A name has to start with a letter or '_': if the segment is 3way, the result is _3way, and an
  // empty one becomes _. The cast matters because isalpha is undefined for negative values.
  if (out.empty() || !(std::isalpha(static_cast<unsigned char>(out[0])) || out[0] == '_'))
    out.insert(out.begin(), '_');
  return out;
}
