#ifndef VORStepGlbWriter_h
#define VORStepGlbWriter_h

#include <string>

class VORStepModel;

// Writes an import's geometry as binary glTF with Open CASCADE: each part meshed once
// (BRepMesh_IncrementalMesh), then a flat XCAF document with one node for each 3D-pickable path,
// the node and its mesh named by the path name, placed as the file places it, written by
// RWGltf_CafWriter (metres, Y up, as glTF wants; the file is taken to be in millimetres).
class VORStepGlbWriter {
 public:
  // True when the file was written; false with *error saying why.
  static bool Write(const VORStepModel& model, const std::string& glbPath,
                    double linearDeflection, std::string* error);
};

#endif
