// The mesher: each part's triangles wound counter-clockwise seen from outside, whatever the
// orientation of the face they come from (a solid's faces are often reversed), and normals that
// agree with the winding.

#include <gtest/gtest.h>

#include <BRep_Builder.hxx>
#include <Geom_Line.hxx>
#include <BRep_Tool.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <TopExp_Explorer.hxx>
#include <gp_Lin.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Vertex.hxx>

#include <atomic>
#include <cmath>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "VORStepMesher.h"
#include "VORStepProductTables.h"

namespace {

TEST(StepMesher, TrianglesFaceOutwardsOnReversedFacesToo) {
  std::vector<TopoDS_Shape> shapes = {BRepPrimAPI_MakeBox(gp_Pnt(-1, -2, -3), 2, 4, 6).Shape(),
                                      BRepPrimAPI_MakeCylinder(2, 6).Shape()};
  // The box has reversed faces: the test sees both orientations.
  int reversed = 0;
  for (TopExp_Explorer face(shapes[0], TopAbs_FACE); face.More(); face.Next())
    reversed += face.Current().Orientation() == TopAbs_REVERSED;
  ASSERT_GT(reversed, 0);
  VORStepProductTables tables;
  tables.products.resize(2);
  tables.products[0].label = "Box";
  tables.products[1].label = "Cylinder";
  VORStepMesher::Mesh(shapes, 0.05, 0.0, false, &tables, nullptr);
  ASSERT_EQ(tables.shapes.size(), 2u);
  EXPECT_TRUE(tables.warnings.empty());
  // The centres: the box's at the origin, the cylinder's on its axis at half height.
  const double centres[2][3] = {{0, 0, 0}, {0, 0, 3}};
  for (size_t s = 0; s < 2; ++s) {
    SCOPED_TRACE(tables.products[s].label);
    const VORStepProductTables::Mesh& mesh = tables.shapes[static_cast<size_t>(tables.products[s].shape)];
    ASSERT_GT(mesh.indices.size(), 0u);
    long inward = 0;
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
      const float* a = &mesh.positions[mesh.indices[t] * 3];
      const float* b = &mesh.positions[mesh.indices[t + 1] * 3];
      const float* c = &mesh.positions[mesh.indices[t + 2] * 3];
      const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
      const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                           u[0] * v[1] - u[1] * v[0]};
      double out = 0.0;
      double agree = 0.0;
      for (int k = 0; k < 3; ++k) {
        out += n[k] * ((a[k] + b[k] + c[k]) / 3.0 - centres[s][k]);
        agree += n[k] * mesh.normals[mesh.indices[t] * 3 + k];
      }
      if (!(out > 0.0) || !(agree > 0.0)) ++inward;
    }
    EXPECT_EQ(inward, 0) << "of " << mesh.indices.size() / 3 << " triangles";
  }
}

// A part whose meshing never ends, as a step of Open CASCADE's mesher that never looks at its
// deadline (held here by the hook): in a worker the part is given up soon after its allowance,
// imported without geometry, and the other parts are meshed; its thread is left behind.
std::atomic<bool> release(false);
void HoldTheFirstPart(size_t task) {
  while (task == 0 && !release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST(StepMesher, APartThatNeverEndsIsGivenUpInAWorker) {
  std::vector<TopoDS_Shape> shapes = {BRepPrimAPI_MakeBox(1, 1, 1).Shape(),
                                      BRepPrimAPI_MakeCylinder(1, 2).Shape()};
  VORStepProductTables tables;
  tables.products.resize(2);
  tables.products[0].label = "Stuck";
  tables.products[1].label = "Fine";
  VORStepMesher::SetTaskStartHook(&HoldTheFirstPart);
  const auto start = std::chrono::steady_clock::now();
  VORStepMesher::Mesh(shapes, 0.05, 0.1, true, &tables, nullptr);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(VORStepMesher::ThreadsLeftRunning());
  // The thread left behind meshes the part once let go: the test waits for its triangles (the
  // part shares its faces with shapes[0]), so that it is not running as the process ends.
  release = true;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (bool meshed = false; !meshed && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    meshed = true;
    for (TopExp_Explorer face(shapes[0], TopAbs_FACE); face.More(); face.Next()) {
      TopLoc_Location location;
      meshed = meshed && !BRep_Tool::Triangulation(TopoDS::Face(face.Current()), location).IsNull();
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  VORStepMesher::SetTaskStartHook(nullptr);
  EXPECT_LT(seconds, 10.0);
  EXPECT_EQ(tables.products[0].shape, -1);
  ASSERT_GE(tables.products[1].shape, 0);
  EXPECT_GT(tables.shapes[static_cast<size_t>(tables.products[1].shape)].indices.size(), 0u);
  EXPECT_EQ(tables.warnings, std::vector<std::string>{
                                 "the part \"Stuck\" took longer than 0.1 s to mesh and is "
                                 "imported without geometry"});
}

// A part Open CASCADE cannot bound (an edge on a line through a point at -1e308, as a damaged
// file gives): the automatic deflection is the other parts', and the import goes on.
TEST(StepMesher, APartWithoutABoxLeavesTheOthersMeshed) {
  // As Open CASCADE's transfer makes it: the edge's vertices where the file puts them, off the
  // line by 1e308, and tolerances that reach them.
  BRep_Builder builder;
  TopoDS_Edge far;
  builder.MakeEdge(far, new Geom_Line(gp_Pnt(13.4, 4.2, -1e308),
                                      gp_Dir(0.563336824642, -0.826227342808, 0.0)),
                   1e308);
  TopoDS_Vertex from, to;
  builder.MakeVertex(from, gp_Pnt(13.4, 4.2, 6.4), 1e308);
  builder.MakeVertex(to, gp_Pnt(14.0, 3.4, 6.4), 1e308);
  builder.Add(far, from.Oriented(TopAbs_FORWARD));
  builder.Add(far, to.Oriented(TopAbs_REVERSED));
  builder.Range(far, 0.0, 1.0);
  std::vector<TopoDS_Shape> shapes = {far, BRepPrimAPI_MakeBox(2, 4, 6).Shape()};
  VORStepProductTables tables;
  tables.products.resize(2);
  tables.products[0].label = "Far";
  tables.products[1].label = "Box";
  try {
    VORStepMesher::Mesh(shapes, 0.0, 0.0, false, &tables, nullptr);
  } catch (const Standard_Failure& failure) {
    FAIL() << "Mesh threw: " << failure.GetMessageString();
  }
  EXPECT_NEAR(tables.deflection, std::sqrt(4.0 + 16.0 + 36.0) * 0.001, 1e-9);
  ASSERT_GE(tables.products[1].shape, 0);
  EXPECT_GT(tables.shapes[static_cast<size_t>(tables.products[1].shape)].indices.size(), 0u);
}

}  // namespace
