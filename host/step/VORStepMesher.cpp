#include "VORStepMesher.h"

#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Face.hxx>
#include <algorithm>
#include <unordered_map>
#include <cmath>

#include "VORStepProgress.h"

namespace {

// A face's triangles appended to mesh, in the part's frame, wound counter-clockwise seen from
// outside; normals averaged over the face's own triangles, so that edges between faces stay sharp.
void AppendFace(const TopoDS_Face& face, VORStepProductTables::Mesh* mesh) {
  TopLoc_Location location;
  const Handle(Poly_Triangulation) triangulation = BRep_Tool::Triangulation(face, location);
  if (triangulation.IsNull() || triangulation->NbTriangles() == 0) return;
  const gp_Trsf placement = location.Transformation();
  const bool reversed = face.Orientation() == TopAbs_REVERSED;
  const uint32_t first = static_cast<uint32_t>(mesh->positions.size() / 3);
  const int nodes = triangulation->NbNodes();
  std::vector<double> normals(static_cast<size_t>(nodes) * 3, 0.0);
  for (int n = 1; n <= nodes; ++n) {
    const gp_Pnt point = triangulation->Node(n).Transformed(placement);
    mesh->positions.push_back(static_cast<float>(point.X()));
    mesh->positions.push_back(static_cast<float>(point.Y()));
    mesh->positions.push_back(static_cast<float>(point.Z()));
  }
  for (int t = 1; t <= triangulation->NbTriangles(); ++t) {
    int a = 0, b = 0, c = 0;
    triangulation->Triangle(t).Get(a, b, c);
    if (reversed) std::swap(b, c);
    if (a < 1 || b < 1 || c < 1 || a > nodes || b > nodes || c > nodes) continue;
    mesh->indices.push_back(first + static_cast<uint32_t>(a - 1));
    mesh->indices.push_back(first + static_cast<uint32_t>(b - 1));
    mesh->indices.push_back(first + static_cast<uint32_t>(c - 1));
    const float* pa = &mesh->positions[(first + a - 1) * 3];
    const float* pb = &mesh->positions[(first + b - 1) * 3];
    const float* pc = &mesh->positions[(first + c - 1) * 3];
    const double u[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
    const double v[3] = {pc[0] - pa[0], pc[1] - pa[1], pc[2] - pa[2]};
    const double cross[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                             u[0] * v[1] - u[1] * v[0]};
    for (int corner : {a, b, c})
      for (int k = 0; k < 3; ++k) normals[static_cast<size_t>(corner - 1) * 3 + k] += cross[k];
  }
  for (int n = 0; n < nodes; ++n) {
    double* normal = &normals[static_cast<size_t>(n) * 3];
    const double length =
        std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    for (int k = 0; k < 3; ++k)
      mesh->normals.push_back(static_cast<float>(length > 0.0 ? normal[k] / length : k == 2));
  }
}

// A part's faces appended in runs of one colour: a face's own colour, else its shell's, else its
// solid's, else the part's own (0 where it has none). No run when all are the part's own.
void AppendColouredFaces(const TopoDS_Shape& part, const VORStepShapeColours& colours,
                         uint32_t partColour, VORStepProductTables::Mesh* mesh) {
  std::unordered_map<const void*, uint32_t> faceColour;
  auto paint = [&](TopAbs_ShapeEnum kind) {
    for (TopExp_Explorer outer(part, kind); outer.More(); outer.Next()) {
      auto given = colours.find(outer.Current().TShape().get());
      if (given == colours.end()) continue;
      for (TopExp_Explorer face(outer.Current(), TopAbs_FACE); face.More(); face.Next())
        faceColour[face.Current().TShape().get()] = given->second;
    }
  };
  paint(TopAbs_SOLID);
  paint(TopAbs_SHELL);
  paint(TopAbs_FACE);
  // The faces of each colour in turn, in the order of the colours' first faces.
  std::vector<uint32_t> order;
  std::unordered_map<uint32_t, std::vector<TopoDS_Face>> faces;
  for (TopExp_Explorer face(part, TopAbs_FACE); face.More(); face.Next()) {
    auto found = faceColour.find(face.Current().TShape().get());
    const uint32_t colour = found == faceColour.end() ? partColour : found->second;
    if (!faces.count(colour)) order.push_back(colour);
    faces[colour].push_back(TopoDS::Face(face.Current()));
  }
  for (uint32_t colour : order) {
    const size_t before = mesh->indices.size();
    for (const TopoDS_Face& face : faces[colour]) AppendFace(face, mesh);
    const size_t count = mesh->indices.size() - before;
    if (count) mesh->runs.push_back({static_cast<uint32_t>(count), colour});
  }
  if (mesh->runs.size() == 1 && mesh->runs[0].colour == partColour) mesh->runs.clear();
}

void Bound(VORStepProductTables::Mesh* mesh) {
  if (mesh->positions.empty()) return;
  for (int k = 0; k < 3; ++k) {
    mesh->box[k] = mesh->positions[k];
    mesh->box[k + 3] = mesh->positions[k];
  }
  for (size_t i = 0; i < mesh->positions.size(); i += 3)
    for (int k = 0; k < 3; ++k) {
      mesh->box[k] = std::min(mesh->box[k], mesh->positions[i + k]);
      mesh->box[k + 3] = std::max(mesh->box[k + 3], mesh->positions[i + k]);
    }
}

}  // namespace

double VORStepMesher::AutomaticDeflection(const std::vector<TopoDS_Shape>& shapes) {
  double size = 0.0;
  for (const TopoDS_Shape& shape : shapes) {
    if (shape.IsNull()) continue;
    Bnd_Box box;
    BRepBndLib::Add(shape, box);
    if (box.IsVoid()) continue;
    size = std::max(size, std::sqrt(box.SquareExtent()));
  }
  return size > 0.0 ? size * 0.001 : 0.1;
}

void VORStepMesher::Mesh(const std::vector<TopoDS_Shape>& shapes, double deflection,
                         VORStepProductTables* tables, VORStepProgress* progress,
                         const VORStepShapeColours* insideParts) {
  if (deflection <= 0.0) deflection = AutomaticDeflection(shapes);
  tables->deflection = deflection;
  tables->shapes.clear();
  // One compound of every distinct part: the mesher spreads its faces over the machine's cores.
  TopoDS_Compound all;
  BRep_Builder builder;
  builder.MakeCompound(all);
  size_t parts = 0;
  for (const TopoDS_Shape& shape : shapes)
    if (!shape.IsNull()) {
      builder.Add(all, shape);
      ++parts;
    }
  if (progress) progress->Phase("meshing", 0.0);
  if (parts > 0) BRepMesh_IncrementalMesh(all, deflection, Standard_False, 0.5, Standard_True);
  size_t done = 0;
  for (size_t p = 0; p < shapes.size() && p < tables->products.size(); ++p) {
    VORStepProductTables::Product& product = tables->products[p];
    product.shape = -1;
    if (shapes[p].IsNull() || product.assembly) continue;
    VORStepProductTables::Mesh mesh;
    if (insideParts && !insideParts->empty())
      AppendColouredFaces(shapes[p], *insideParts, product.colour, &mesh);
    else
      for (TopExp_Explorer face(shapes[p], TopAbs_FACE); face.More(); face.Next())
        AppendFace(TopoDS::Face(face.Current()), &mesh);
    Bound(&mesh);
    product.shape = static_cast<int>(tables->shapes.size());
    tables->shapes.push_back(std::move(mesh));
    if (progress && ++done % 64 == 0) progress->Report(static_cast<double>(done) / parts);
  }
  if (progress) progress->Report(1.0);
}
