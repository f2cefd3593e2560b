#ifndef VORStepGlbWriter_h
#define VORStepGlbWriter_h

#include <cstdint>
#include <string>

class VORStepModel;

// Writes a model's meshes as binary glTF: each part's mesh once, named as the file names its
// product (its path segment when the file gives none), under one root node named as the
// import that turns the file's millimetres, Z up, into glTF's metres, Y up; a material per colour
// the file gives. The 3D picks are no nodes of their own: each mesh is one node whose uses are a
// table in the binary chunk (EXT_mesh_gpu_instancing), a row a use in the order of the tree's
// 3D picks: its translation, rotation (a unit quaternion), scale (only when some use of the mesh
// is scaled) and, as "_USE", its pick ordinal (the n-th 3D pick of the expanded tree, with or
// without geometry), by which the server names it. A placement that translation, rotation and
// scale cannot give is a node of its own with its matrix and {"extras": {"use": ordinal}}. The
// root's "extras" give "picks", the tree's 3D picks.
class VORStepGlbWriter {
 public:
  // True with *bytes the .glb; false with *error saying why.
  static bool Write(const VORStepModel& model, std::string* bytes, std::string* error);

  // A row of a mesh's table.
  struct Use {
    float translation[3] = {0, 0, 0};
    float rotation[4] = {0, 0, 0, 1};  // x, y, z, w
    float scale[3] = {1, 1, 1};
    uint32_t ordinal = 0;
  };
  // A placement (rows of a 3x4 matrix) as translation, rotation and scale (a mirror is a
  // negative x scale); false when none gives it: axes not at right angles, of no length, or
  // numbers that are none.
  static bool Decompose(const double* matrix, Use* use);
};

#endif
