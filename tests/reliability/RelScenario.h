#ifndef RelScenario_h
#define RelScenario_h

#include <string>
#include <vector>

#include "RelNavObject.h"
#include "VORPathElement.h"

class VORFrmEditor;

namespace reliability {

// The world of one reliability run: a clean host with the PLM types declared, a few navigation
// objects and paths to them. Start() resets the host and builds it;
// Finish() closes every editor and releases the objects, and reports whether the host is back
// where it started (no live component left, no host fault).
class RelScenario {
 public:
  // The PLM type names declared by Start(): a core type of each of the six values, two outside
  // them, and one that is not a core type.
  // value 0..5; 6 names a core type of value 17, 7 one of value -1.
  static const char* CoreTypeName(int value);
  static const char* PlainTypeName() { return "RelPlainType"; }

  RelScenario() = default;
  ~RelScenario();
  RelScenario(const RelScenario&) = delete;
  RelScenario& operator=(const RelScenario&) = delete;

  void Start();
  // Adds an object and a path root -> object; both stay the scenario's. Borrowed pointers.
  RelNavObject* AddObject(const RelNavObjectTraits& traits);
  VORPathElement* AddPath(RelNavObject* leaf);
  VORPathElement* AddEmptyPath();
  // A descriptor object and its path for each of the core type names, value 0 to 7 in order.
  void AddCoreTypePaths();

  // Opens an editor through the host input and remembers its name for Finish().
  VORFrmEditor* OpenEditor(const std::string& name, const char* defaultCommand);

  // Closes what is open and releases the objects. Empty on success, else what was left over.
  std::string Finish();

  long BaselineLive() const { return _baselineLive; }
  const std::vector<VORPathElement*>& Paths() const { return _paths; }
  const std::vector<RelNavObject*>& Objects() const { return _objects; }

 private:
  long _baselineLive = 0;
  VORBaseUnknown* _root = nullptr;
  std::vector<RelNavObject*> _objects;  // one reference each
  std::vector<VORPathElement*> _paths;  // one reference each
  std::vector<std::string> _editorNames;
  bool _started = false;
};

}  // namespace reliability

#endif
