#ifndef SessionImports_h
#define SessionImports_h

#include <map>
#include <memory>
#include <unordered_map>
#include <mutex>
#include <string>
#include <vector>

#include "ImportSettings.h"

class VORPathElement;
class VORStepImport;
struct VORStepProductTables;

// The STEP files a session imported, by name, and the paths of theirs it used. Without Open
// CASCADE (vorhost built without the STEP importer) every operation fails with a message that
// says so.
class SessionImports {
 public:
  SessionImports() = default;
  ~SessionImports();  // Clear()
  SessionImports(const SessionImports&) = delete;
  SessionImports& operator=(const SessionImports&) = delete;

  // How files are read from now on; workerProgram empty: in this process (no worker).
  void Configure(const ImportSettings& settings, const std::string& workerProgram);

  // Imports file under name (empty: the file's stem), reporting progress on standard error when
  // the read takes over a second. True with *summary ("imported NAME from FILE: ...", then a line
  // per warning); false with *message for an unknown or bad file or a name already used. Ctrl-C
  // while the worker reads ends the read: the import fails, *cancelled (when given) is set, and
  // the session goes on.
  bool Import(const std::string& file, const std::string& name, std::string* summary,
              std::string* message, bool* cancelled = nullptr);
  // The reading half of Import, which touches no host object: any thread may run it ahead of
  // Import (serve does, so that a long read does not hold the host's thread); Import then only
  // builds. False with *message as Import's. cancel, when given, ends the read once non-zero.
  // progress, when given, is called on the calling thread with the read's share and phase.
  bool Prepare(const std::string& file, const volatile int* cancel,
               void (*progress)(void* context, double done, const char* phase),
               void* progressContext, std::string* message);
  // Forgets what Prepare read and no Import took (its statement did not run): a later import
  // reads the file again, as it may have changed.
  void DropPrepared();
  // The tree of an import, one line a row: the path name, its core type, the 3D pick below it.
  // wholePaths: every path (rows and 3D picks) whole, one a line with its core type.
  bool Tree(const std::string& name, bool wholePaths, std::vector<std::string>* lines,
            std::string* message);
  // Releases an import's objects and the paths of it that the session used.
  bool Unimport(const std::string& name, std::string* message);

  // The path of an import called pathName ("NAME:Root/Occurrence/..."), borrowed: held until
  // Unimport or Clear. Null with *message when there is no such import or path.
  VORPathElement* Path(const std::string& pathName, std::string* message);
  // The name of a path of an import that the session used; "" when it is none of them.
  std::string NameOf(const VORPathElement* path) const;
  // The import called name, borrowed; null when there is none.
  const VORStepImport* Find(const std::string& name) const;
  // Every import's name, in name order.
  std::vector<std::string> Names() const;

  // Releases everything. Idempotent.
  void Clear();

 private:
  ImportSettings _settings;
  std::string _workerProgram;
  std::mutex _preparedMutex;
  struct Prepared {
    // The product file in memory, read with it: Import only builds.
    std::shared_ptr<VORStepProductTables> tables;
    std::string error;  // the read failed: Import says so without reading again
    bool cancelled = false;  // it failed as it was cancelled
  };
  std::map<std::string, Prepared> _prepared;  // by file, made by Prepare

  std::map<std::string, VORStepImport*> _imports;   // owned
  std::map<std::string, VORPathElement*> _paths;     // one reference each, by path name
  // The same paths by address: a selection of 10^4 parts is named without a scan a part.
  std::unordered_map<const VORPathElement*, std::string> _names;
};

#endif
