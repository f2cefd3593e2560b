#ifndef VORStepMesher_h
#define VORStepMesher_h

#include <TopoDS_Shape.hxx>
#include <string>
#include <vector>

#include "VORStepProductTables.h"
#include "VORStepShapeColours.h"

class VORStepProgress;

// Meshes each distinct part once, all of them in one parallel run of Open CASCADE's mesher, and
// turns the triangulations into the tables' meshes: a product keeps the mesh of its own shape,
// which every use of it shares.
class VORStepMesher {
 public:
  // shapes: one per product of tables (null for assemblies and parts without geometry).
  // deflection 0: a thousandth of the largest part's diagonal. Sets each part's shape index,
  // fills tables->shapes and tables->deflection. Standard_Failure is caught by the caller.
  // insideParts: colours of faces, shells and solids inside the parts; a part with any gets its
  // triangles in runs of one colour each (Mesh::runs).
  static void Mesh(const std::vector<TopoDS_Shape>& shapes, double deflection,
                   VORStepProductTables* tables, VORStepProgress* progress,
                   const VORStepShapeColours* insideParts = nullptr);
  // The deflection Mesh would choose for these shapes.
  static double AutomaticDeflection(const std::vector<TopoDS_Shape>& shapes);
};

#endif
