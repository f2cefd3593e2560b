#ifndef VORStepMesher_h
#define VORStepMesher_h

#include <TopoDS_Shape.hxx>
#include <string>
#include <vector>

#include "VORStepProductTables.h"
#include "VORStepShapeColours.h"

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
  // leaveStuckParts (a worker process only): a part still meshing at twice its allowance and a
  // second (the mesher looks at its deadline only between steps, and a step can loop) is given
  // up, its thread left running; ThreadsLeftRunning then says the process must end without
  // waiting for it (_exit once the result is handed over).
  // insideParts: colours of faces, shells and solids inside the parts; a part with any gets its
  // triangles in runs of one colour each (Mesh::runs).
  static void Mesh(const std::vector<TopoDS_Shape>& shapes, double deflection,
                   double allowanceSeconds, bool leaveStuckParts, VORStepProductTables* tables,
                   VORStepProgress* progress, const VORStepShapeColours* insideParts = nullptr);
  static bool ThreadsLeftRunning();
  // Called on a meshing thread as it begins each distinct part (by its order among them): the
  // tests' way to hold a part as a mesher that never ends would. Null: none.
  static void SetTaskStartHook(void (*hook)(size_t task));
  // The deflection Mesh would choose for these shapes.
  static double AutomaticDeflection(const std::vector<TopoDS_Shape>& shapes);
};

#endif
