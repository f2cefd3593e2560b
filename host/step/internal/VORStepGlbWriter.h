#ifndef VORStepGlbWriter_h
#define VORStepGlbWriter_h

#include <string>

class VORStepModel;

// Writes a model's meshes as binary glTF: each part's mesh once, used by one node per
// 3D-pickable path, which carries the path's name and its placement (parent times child down
// the path). Under one root node named as the import that turns the file's millimetres, Z up,
// into glTF's metres, Y up. A material per colour the file gives.
class VORStepGlbWriter {
 public:
  // True with *bytes the .glb; false with *error saying why.
  static bool Write(const VORStepModel& model, std::string* bytes, std::string* error);
};

#endif
