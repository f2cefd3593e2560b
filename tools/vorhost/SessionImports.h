#ifndef SessionImports_h
#define SessionImports_h

#include <map>
#include <string>
#include <vector>

class VORPathElement;
class VORStepImport;

// The STEP files a session imported, by name, and the paths of theirs it used. Without Open
// CASCADE (vorhost built without the STEP importer) every operation fails with a message that
// says so.
class SessionImports {
 public:
  SessionImports() = default;
  ~SessionImports();  // Clear()
  SessionImports(const SessionImports&) = delete;
  SessionImports& operator=(const SessionImports&) = delete;

  // Imports file under name (empty: the file's stem), reporting progress on standard error when
  // the read takes over a second. True with *summary ("imported NAME from FILE: ..."); false
  // with *message for an unknown or bad file or a name already used.
  bool Import(const std::string& file, const std::string& name, std::string* summary,
              std::string* message);
  // The tree of an import, one line a row: the path name, its core type, the 3D pick below it.
  bool Tree(const std::string& name, std::vector<std::string>* lines, std::string* message);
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
  std::map<std::string, VORStepImport*> _imports;   // owned
  std::map<std::string, VORPathElement*> _paths;     // one reference each, by path name
};

#endif
