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

// The product structure of one STEP file (AP203, AP214, AP242), read with Open CASCADE's XDE, as
// host navigation objects and paths. The header names no Open CASCADE type: a program that
// includes it links this library, not Open CASCADE.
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
// and '.' (a blank, '/', ':', a non-ASCII byte...) replaced by '_', made unique within the import
// and kind by a suffix "-2", "-3"... An unnamed item gets a made-up name: a root product the file's
// stem, another product "Assembly" or "Part", an occurrence "<product>-<n>" (its n-th unnamed
// placement). Open CASCADE's stand-ins for missing names (a usage occurrence's identifier, its
// writer's "=>[0:1:1:2]" and "Open CASCADE STEP translator ..." banners) count as unnamed.
// A shape has its product's identifier + ".shape", a shape occurrence its occurrence's (or root
// part's) + ".shape".
//
// Path names, root to leaf, prefixed by the import's name:
//   a tree row          NAME:Root                 the root product (PLMCoreReference)
//                       NAME:Root/Sub-1/Bolt-1    an occurrence   (PLMCoreInstance)
//   a 3D pick           NAME:Root/Sub-1/Bolt-1/Bolt-1.shape        (PLMCoreRepInstance)
//                       NAME:Part/Part.shape      the shape of a root part
// A product used in several places has one object and a path for each place. Paths are made on
// demand (MakePath), so a file whose expanded tree is large costs objects linear in the file only.
//
// Single-threaded, like the host. The host objects are host components: VORHost::Reset while an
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

  // Called during a read with the share done (0 to 1) and the phase: "reading" while Open CASCADE
  // parses the file, "checking" once when the importer looks at its placements, "reading" again
  // while Open CASCADE transfers it, then "building" once when the rest is the importer's own
  // work. A caller shows it when the read takes long. Never called after Import returns.
  typedef void (*ProgressFunction)(void* context, double done, const char* phase);

  // Reads filePath and builds its product structure under name (null or empty: the file's stem,
  // made a session name). S_OK with *out a new import that the caller deletes; deleting it releases
  // every object it built. On failure E_FAIL, *out null, nothing built stays alive, and *error (if
  // not null) reads "FILE: why": the file is missing or unreadable, not STEP, truncated, holds no
  // product, a product contains itself, or the host allocator failed.
  static HRESULT Import(const char* filePath, const char* name, VORStepImport** out,
                        std::string* error, ProgressFunction progress = nullptr,
                        void* progressContext = nullptr);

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

  // The object of a kind (a core type, as the table above) with that identifier, borrowed (the
  // import holds it until it is deleted); null when there is none. A linear search.
  VORBaseUnknown* FindObject(int coreType, const char* identifier) const;

  // Writes the model as binary glTF (.glb), meshed with linearDeflection (0: a tenth of a percent
  // of the model's size): under one root node named as the import, one node and one mesh per
  // 3D-pickable path, both named by its path name ("NAME:Root/Bolt-1/Bolt-1.shape"), placed as the
  // file places it; metres, Y up (the file is taken to be in millimetres). S_OK, or E_FAIL with
  // *error (if not null) saying why.
  HRESULT WriteGlb(const char* glbPath, double linearDeflection, std::string* error) const;
  // The same into *bytes (through a temporary file).
  HRESULT WriteGlbBytes(std::string* bytes, double linearDeflection, std::string* error) const;

  // Splits "NAME:rest" into NAME and rest: non-zero when pathName has that form with a non-empty
  // NAME. Either out-parameter may be null.
  static int SplitPathName(const char* pathName, std::string* importName, std::string* rest);
  // name made a session name (what an import is called): characters other than letters, digits,
  // '_', '-', '.' become '_', a leading digit, '-' or '.' gets a '_' before it, and an empty name
  // becomes "_".
  static std::string SessionName(const std::string& name);

 private:
  explicit VORStepImport(std::unique_ptr<VORStepModel> model);
  std::unique_ptr<VORStepModel> _model;
};

#endif
