#ifndef VORStepImport_h
#define VORStepImport_h

#include <memory>
#include <string>
#include <vector>

#include "VORStepExport.h"
#include "VORTypes.h"

class VORBaseUnknown;
class VORPathElement;
class VORStepModel;
struct VORStepProductTables;

// The product structure of one STEP file (AP203, AP214, AP242), read with Open CASCADE, as host
// navigation objects and paths, and each part's mesh. The header names no Open CASCADE type: a
// program that includes it links this library, not Open CASCADE.
//
// What the file holds becomes, each once however often it is used:
//   a product (assembly or part)      StepProduct          PLMCoreReference     descriptor + impl
//   an occurrence (a component label) StepOccurrence       PLMCoreInstance      descriptor + impl
//   the geometry of a part            StepShape            PLMCoreRepReference  descriptor
//   it seen through one occurrence    StepShapeOccurrence  PLMCoreRepInstance   descriptor
// (the four PLM types are declared in the host's type registry by every import). A root part, which
// no occurrence places, gets one shape occurrence of its own so that it can be picked in 3D. A part
// without geometry (Open CASCADE reads an assembly without occurrences back as one) has neither.
//
// Identifiers are the file's names, with each character other than a letter, a digit, '_', '-'
// and '.' (a blank, '/', ':', a non-ASCII letter...) replaced by one '_', made unique within the
// import and kind by a suffix "-2", "-3"... An unnamed item gets a made-up name: a root product
// the file's stem, another product "Assembly" or "Part", an occurrence "<product>-<n>" (its n-th
// unnamed placement). Open CASCADE's stand-ins for missing names (a usage occurrence's
// identifier, its writer's "=>[0:1:1:2]" and "Open CASCADE STEP translator ..." banners) count as
// unnamed.
// A shape has its product's identifier + ".shape", a shape occurrence its occurrence's (or root
// part's) + ".shape".
//
// Path names, root to leaf, prefixed by the import's name:
//   a tree row          NAME:Root                 the root product (PLMCoreReference)
//                       NAME:Root/Sub-1/Bolt-1    an occurrence   (PLMCoreInstance)
//   a 3D pick           NAME:Root/Sub-1/Bolt-1/Bolt-1.shape        (PLMCoreRepInstance)
//                       NAME:Part/Part.shape      the shape of a root part
// A product used in several places has one object and a path for each place. Paths are made on
// demand (MakePath), so a file whose expanded tree is large costs objects linear in the file only;
// and the objects themselves when a path or FindObject first needs them, so an import costs none.
//
// Single-threaded, like the host, but for ReadProductFile. The host objects are host components: VORHost::Reset while an
// import is alive is a programming error (destroy imports first).
class VORSTEP_API VORStepImport {
 public:
  // One row of the expanded product tree, in depth-first order, parents before children.
  struct Row {
    std::string pathName;      // "NAME:Root/Sub-1/Bolt-1"
    std::string label;         // the name the file gives (UTF-8), or the made-up one
    int named = 0;             // the file gives the name
    int coreType = 0;          // PLMCoreReference for a root, PLMCoreInstance below
    int depth = 0;             // 0 for a root
    int isAssembly = 0;        // the row's product is an assembly
    std::string pickPathName;  // the shape occurrence's path name; empty without geometry
  };

  // The objects built, per kind, and the rows and 3D-pickable paths of the expanded tree
  // (saturating at LONG_MAX for a tree that expands beyond it).
  struct Counts {
    long products = 0;
    long occurrences = 0;
    long shapes = 0;
    long shapeOccurrences = 0;
    long rows = 0;
    long pickPaths = 0;
  };

  // Called during a read with the share done (0 to 1) of the phase: "reading" while Open CASCADE
  // parses the file, "checking" once when the importer looks at its placements, "transferring"
  // while Open CASCADE turns entities into shapes, "building" once when the structure is taken,
  // "meshing" while the parts are meshed, then, with a worker, "loading" once while the host
  // takes its result. A caller shows it when the read takes long. Never called after Import
  // returns; with a worker, called on the thread that runs the import.
  typedef void (*ProgressFunction)(void* context, double done, const char* phase);

  // How an import reads its file.
  struct Options {
    // A program that runs WorkerMain when its first argument is "--import-worker" (vorhost
    // does). Given, the file is read in a child process of that program: a crash, a hang or a
    // shortage of memory there ends only the child, and the import fails saying so. Null: the
    // file is read in this process (a test's way).
    const char* workerProgram = nullptr;
    // The worker is ended once it has made no progress (begun no phase, grown no share) for
    // this long, however long the whole read takes; 0: never.
    double timeLimitSeconds = 120.0;
    long memoryLimitMegabytes = 0;    // the worker's address space; 0: none
    // Keep the result under cacheFolder (null: $XDG_CACHE_HOME/vorhost, else ~/.cache/vorhost)
    // keyed by the file's content and the importer's version, and open an unchanged file from
    // there; the oldest entries go once the folder holds more than cacheLimitMegabytes.
    int useCache = 0;
    const char* cacheFolder = nullptr;
    long cacheLimitMegabytes = 2048;
    double linearDeflection = 0.0;  // of the meshes; 0: a thousandth of the largest part's size
    // A part whose meshing takes longer is imported without geometry, with a warning that names
    // it (Open CASCADE's mesher can loop on a damaged surface); 0: no allowance.
    double meshAllowanceSeconds = 20.0;
    ProgressFunction progress = nullptr;
    void* progressContext = nullptr;
    // Looked at while the worker runs and between the steps of loading its result: once
    // non-zero, the worker is ended (or what was loaded dropped) and the import fails with
    // "cancelled". A signal handler may set it.
    const volatile int* cancel = nullptr;
  };

  // Reads filePath and builds its product structure under name (null or empty: the file's stem,
  // made a session name). S_OK with *out a new import that the caller deletes; deleting it releases
  // every object it built. On failure E_FAIL, *out null, nothing built stays alive, and *error (if
  // not null) reads "FILE: why": the file is missing, not a regular file or unreadable, not STEP,
  // truncated, holds no product, a product contains itself, the worker crashed, ran out of time
  // or memory or was cancelled, or the host allocator failed. Reads in this process, no cache.
  static HRESULT Import(const char* filePath, const char* name, VORStepImport** out,
                        std::string* error, ProgressFunction progress = nullptr,
                        void* progressContext = nullptr);
  static HRESULT Import(const char* filePath, const char* name, const Options& options,
                        VORStepImport** out, std::string* error);

  // The reading half of an import, which touches no host object and may run on any thread:
  // reads filePath (through the worker and the cache as options say) into a product file of the
  // importer's own at *productFile: a cache entry, or with *temporary non-zero a new temporary
  // file that the caller removes. The building half is ImportProductFile, on the host's thread.
  // The cache never fails a read: when it cannot be opened or its entry cannot be written (a
  // folder in its place, a read-only or full disk), the product file is handed over through a
  // temporary file, and *warnings (if not null) gets one line saying so and why.
  static HRESULT ReadProductFile(const char* filePath, const Options& options,
                                 std::string* productFile, int* temporary,
                                 std::vector<std::string>* warnings, std::string* error);
  // Builds the import from a product file that ReadProductFile made of filePath; warnings (if
  // not null: what ReadProductFile said) come after the file's own in GetWarnings.
  static HRESULT ImportProductFile(const char* productFile, const char* filePath,
                                   const char* name, const std::vector<std::string>* warnings,
                                   VORStepImport** out, std::string* error);
  // ImportProductFile in its two halves, for a caller that reads off the host's thread: the
  // product file taken into memory (any thread: it touches no host object; null with *error
  // "FILE: why" when it cannot be read), then the import built from it (the host's thread, as
  // ImportProductFile; the tables are used up).
  static std::shared_ptr<VORStepProductTables> LoadProductFile(
      const char* productFile, const char* filePath, const std::vector<std::string>* warnings,
      std::string* error);
  static HRESULT BuildLoaded(const std::shared_ptr<VORStepProductTables>& tables,
                             const char* filePath, const char* name, VORStepImport** out,
                             std::string* error);
  // ReadProductFile and LoadProductFile in one (any thread): the tables of filePath, read through
  // the worker and the cache as options say, a cache entry read once, and one whose tables the
  // import could not build read again from filePath; warnings (ReadProductFile's) are in them.
  // *fromCache (if not null) says whether the cache answered. Null with *error "FILE: why".
  static std::shared_ptr<VORStepProductTables> ReadTables(const char* filePath,
                                                          const Options& options, int* fromCache,
                                                          std::string* error);

  // The worker's side: "--import-worker FILE OUT HASH SIZE DEFLECTION ALLOWANCE [FALLBACK]" (as
  // the host starts it) reads FILE into the product file OUT (or FALLBACK when OUT cannot be written),
  // reporting progress and errors on file descriptor 3. Gives the process's exit status.
  static int WorkerMain(int argc, char** argv);

  // What the file said that left the import standing, for example entities Open CASCADE could
  // not read and left out ("12 of 3400 entities could not be read and were left out").
  const std::vector<std::string>& GetWarnings() const;
  // Whether the import came from the cache.
  int CameFromCache() const;

  ~VORStepImport();
  VORStepImport(const VORStepImport&) = delete;
  VORStepImport& operator=(const VORStepImport&) = delete;

  const std::string& GetName() const;
  const std::string& GetFilePath() const;
  Counts GetCounts() const;

  // Visits the rows in order until visit returns 0; gives the number of rows visited.
  long VisitRows(int (*visit)(void* context, const Row& row), void* context) const;
  // Fills *rows with all rows: S_OK; E_FAIL with *rows empty when there are more than maxRows.
  HRESULT GetRows(std::vector<Row>* rows, long maxRows) const;
  // Non-zero when pathName is a row's or a pick path's name; *row (if not null) gets the row
  // (for a pick path: the row of the occurrence it goes through, or of the root part).
  int FindRow(const char* pathName, Row* row) const;

  // A new path for pathName (a row or a 3D pick), with one reference the caller releases; null
  // when the name is not one of this import's paths or the host allocator failed.
  VORPathElement* MakePath(const char* pathName) const;
  // Every 3D-pickable path, in row order, each with one reference the caller releases; S_OK, or
  // E_FAIL with *paths empty when there are more than maxPaths or an allocation failed.
  HRESULT MakePickPaths(std::vector<VORPathElement*>* paths, long maxPaths) const;

  // Hands every 3D-pickable path to visit, in row order (MakePickPaths's) with its index there,
  // until visit returns 0, through one path object refilled in place from pick to pick: the
  // objects a pick shares with the one before stay, the others are replaced, and each is handed
  // over as a fresh path (VORPathElement::RemoveElementsFrom). The path is borrowed; one that
  // visit still holds a reference on when it returns is left to it as it is, and the picks after
  // go through a new one. What asks a question of every pick costs no path object a pick.
  // S_OK; E_FAIL when there are more than maxPaths (nothing visited) or an allocation failed.
  HRESULT VisitPickPaths(int (*visit)(void* context, long index, VORPathElement* path),
                         void* context, long maxPaths) const;

  // The object of a kind (a core type, as the table above) with that identifier, borrowed (the
  // import holds it until it is deleted); null when there is none or the host allocator failed.
  // A linear search.
  VORBaseUnknown* FindObject(int coreType, const char* identifier) const;

  // Writes the model as binary glTF (.glb) of the meshes made at import (linearDeflection must
  // be 0 or the import's own; meshes are made once): under one root node named as the import,
  // one mesh per part, its uses a table (EXT_mesh_gpu_instancing) of placements as the file
  // places them, a row per 3D-pickable path, numbered by its place among them in row order
  // (see GetRows; the path names are not written); metres, Y up (the file is taken to be in
  // millimetres). S_OK, or E_FAIL with *error (if not null) saying why.
  HRESULT WriteGlb(const char* glbPath, double linearDeflection, std::string* error) const;
  // The same into *bytes.
  // At most this many 3D picks are written: a larger model is an error.
  static const long MaxGlbNodes = 2000000;
  HRESULT WriteGlbBytes(std::string* bytes, double linearDeflection, std::string* error) const;

  // Splits "NAME:rest" into NAME and rest: non-zero when pathName has that form with a non-empty
  // NAME. Either out-parameter may be null.
  static int SplitPathName(const char* pathName, std::string* importName, std::string* rest);
  // name made a session name (what an import is called): characters other than letters, digits,
  // '_', '-', '.' become '_' (one for each UTF-8 character, one for a byte that is none), a leading
  // digit, '-' or '.' gets a '_' before it, and an empty name becomes "_".
  static std::string SessionName(const std::string& name);

 private:
  explicit VORStepImport(std::unique_ptr<VORStepModel> model);
  // With loaded given, a cache entry that answers is read into it whole (read once, not checked
  // and then read again).
  static HRESULT ReadProductFile(const char* filePath, const Options& options,
                                 std::string* productFile, int* temporary, int* hit,
                                 std::vector<std::string>* warnings, std::string* error,
                                 VORStepProductTables* loaded = nullptr);
  // Reads and builds in this process, without a product file in between.
  static HRESULT ReadHere(const char* filePath, const char* name, const Options& options,
                          VORStepImport** out, std::string* error);
  static HRESULT Build(VORStepProductTables&& tables, const std::string& path,
                       const char* name, VORStepImport** out, std::string* error);
  // Whether options' cancel is set: true with *error (if not null) "FILE: cancelled".
  static bool Cancelled(const Options& options, const std::string& filePath, std::string* error);
  // The warning when the cache could not keep a read.
  static std::string CacheWarning(const std::string& problem);
  std::unique_ptr<VORStepModel> _model;
  int _fromCache = 0;
};

#endif
