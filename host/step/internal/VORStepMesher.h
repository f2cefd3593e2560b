#ifndef VORStepMesher_h
#define VORStepMesher_h

#include <TopoDS_Shape.hxx>
#include <string>
#include <vector>

#include "VORStepProductTables.h"

class VORStepProgress;

// Meshes each distinct part once, the parts in parallel with Open CASCADE's mesher, and
// turns the triangulations into the tables' meshes: a product keeps the mesh of its own shape,
// which every use of it shares.
class VORStepMesher {
 public:
  // shapes: one per product of tables (null for assemblies and parts without geometry).
  // deflection 0: a thousandth of the largest part's diagonal. Sets each part's shape index,
  // fills tables->shapes and tables->deflection. Each part is meshed as one task, on every core;
  // a part whose meshing runs past allowanceSeconds (0: no allowance) or fails is left without
  // geometry, with a warning naming it in tables->warnings. Throws std::bad_alloc.
  static void Mesh(const std::vector<TopoDS_Shape>& shapes, double deflection,
                   double allowanceSeconds, VORStepProductTables* tables,
                   VORStepProgress* progress);
  // The deflection Mesh would choose for these shapes.
  static double AutomaticDeflection(const std::vector<TopoDS_Shape>& shapes);
};

#endif
