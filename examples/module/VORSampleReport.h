#ifndef VORSampleReport_h
#define VORSampleReport_h

#include <string>

class VORBaseUnknown;
class VORCommand;
class VORListValVORBaseUnknown_var;
class VORPathElement;

// How the sample commands tell what they received: one report event on the host's event stream,
// which vorhost prints in its transcript and a test can record.
class VORSampleReport {
 public:
  // Publishes "detail" as a report of command (its name is the subject).
  static void Publish(const VORCommand* command, const std::string& detail);
  // A short label for an object: its descriptor's identifier when it has a readable one, else
  // "tree-node" for an immersive tree node, else "object"; "null" for null.
  static std::string Label(VORBaseUnknown* object);
  // Publishes "RunCommand received N objects: a, b" for the objects an acquiring command got;
  // objects may be null (none).
  static void PublishAcquired(const VORCommand* command,
                              const VORListValVORBaseUnknown_var* objects);
  // "Root/Part/Bolt": the labels of a path's objects from root to leaf. Leaves the cursor alone.
  static std::string Spell(VORPathElement* path);
};

#endif
