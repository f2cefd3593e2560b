#include "VORStepMesher.h"

#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <IMeshTools_Parameters.hxx>
#include <Message_ProgressIndicator.hxx>
#include <Standard_Failure.hxx>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>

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

namespace {

// Open CASCADE's mesher asks its progress indicator whether to stop: this one says so once a
// part's allowance is spent, and remembers that it did.
class MeshDeadline : public Message_ProgressIndicator {
 public:
  explicit MeshDeadline(double seconds)
      : _end(std::chrono::steady_clock::now() +
             std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                 std::chrono::duration<double>(seconds))),
        _limited(seconds > 0) {}
  Standard_Boolean UserBreak() override {
    if (_limited && std::chrono::steady_clock::now() > _end) _passed = true;
    return _passed;
  }
  bool Passed() const { return _passed; }

 protected:
  void Show(const Message_ProgressScope&, const Standard_Boolean) override {}

 private:
  std::chrono::steady_clock::time_point _end;
  bool _limited;
  bool _passed = false;
};

std::string PartName(const VORStepProductTables& tables, size_t p) {
  const std::string& label = tables.products[p].label;
  return label.empty() ? "the part without a name (product " + std::to_string(p + 1) + ")"
                       : "the part \"" + label + "\"";
}

}  // namespace

void VORStepMesher::Mesh(const std::vector<TopoDS_Shape>& shapes, double deflection,
                         double allowanceSeconds, VORStepProductTables* tables,
                         VORStepProgress* progress) {
  if (deflection <= 0.0) deflection = AutomaticDeflection(shapes);
  tables->deflection = deflection;
  tables->shapes.clear();
  // The parts to mesh, each distinct shape once (two products may share one).
  std::vector<size_t> parts;
  std::unordered_map<const void*, size_t> firstOfShape;
  std::vector<size_t> sameAs(shapes.size(), static_cast<size_t>(-1));
  for (size_t p = 0; p < shapes.size() && p < tables->products.size(); ++p) {
    if (shapes[p].IsNull() || tables->products[p].assembly) continue;
    const auto first = firstOfShape.emplace(shapes[p].TShape().get(), p);
    if (first.second)
      parts.push_back(p);
    else
      sameAs[p] = first.first->second;
  }
  if (progress) progress->Phase("meshing", 0.0);
  // One task a part, on every core: a part whose meshing runs past its allowance (Open CASCADE's
  // mesher can loop on a damaged surface) is left without geometry, and the rest go on.
  enum Outcome : char { Meshed, PastAllowance, FailedToMesh };
  std::vector<Outcome> outcomes(shapes.size(), Meshed);
  std::vector<std::string> failures(shapes.size());
  std::atomic<size_t> next(0);
  std::atomic<size_t> done(0);
  std::atomic<bool> outOfMemory(false);
  IMeshTools_Parameters parameters;
  parameters.Deflection = deflection;
  parameters.Angle = 0.5;
  parameters.Relative = Standard_False;
  parameters.InParallel = Standard_False;
  auto work = [&]() {
    for (size_t i; (i = next++) < parts.size();) {
      const size_t p = parts[i];
      try {
        Handle(MeshDeadline) deadline = new MeshDeadline(allowanceSeconds);
        BRepMesh_IncrementalMesh mesher(shapes[p], parameters, deadline->Start());
        if (deadline->Passed()) outcomes[p] = PastAllowance;
      } catch (const Standard_Failure& failure) {
        outcomes[p] = FailedToMesh;
        failures[p] = failure.GetMessageString();
      } catch (const std::bad_alloc&) {
        outOfMemory = true;
        outcomes[p] = FailedToMesh;
      }
      ++done;
    }
  };
  const size_t threads =
      std::min<size_t>(parts.size(), std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  pool.reserve(threads);
  try {
    for (size_t t = 0; t < threads; ++t) pool.emplace_back(work);
  } catch (const std::system_error&) {
    // No more threads (a limit on them, or on the worker's memory): those made do the work.
  }
  if (pool.empty()) work();
  // This thread reports the share of parts meshed (the progress is not thread-safe).
  while (progress && done < parts.size()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    progress->Report(0.9 * static_cast<double>(done) / static_cast<double>(parts.size()));
  }
  for (std::thread& thread : pool) thread.join();
  if (outOfMemory) throw std::bad_alloc();
  size_t taken = 0;
  for (size_t p = 0; p < shapes.size() && p < tables->products.size(); ++p) {
    VORStepProductTables::Product& product = tables->products[p];
    product.shape = -1;
    if (shapes[p].IsNull() || product.assembly) continue;
    // A product that shares its shape with an earlier one has its own mesh of the same faces.
    if (sameAs[p] != static_cast<size_t>(-1)) {
      outcomes[p] = outcomes[sameAs[p]];
      failures[p] = failures[sameAs[p]];
    }
    if (outcomes[p] == PastAllowance) {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%g", allowanceSeconds);
      tables->warnings.push_back(PartName(*tables, p) + " took longer than " + seconds +
                                 " s to mesh and is imported without geometry");
      continue;
    }
    if (outcomes[p] == FailedToMesh) {
      tables->warnings.push_back(PartName(*tables, p) +
                                 " could not be meshed and is imported without geometry (Open "
                                 "CASCADE: " + failures[p] + ")");
      continue;
    }
    VORStepProductTables::Mesh mesh;
    for (TopExp_Explorer face(shapes[p], TopAbs_FACE); face.More(); face.Next())
      AppendFace(TopoDS::Face(face.Current()), &mesh);
    Bound(&mesh);
    product.shape = static_cast<int>(tables->shapes.size());
    tables->shapes.push_back(std::move(mesh));
    if (progress && ++taken % 64 == 0)
      progress->Report(0.9 + 0.1 * static_cast<double>(taken) / static_cast<double>(parts.size()));
  }
  if (progress) progress->Report(1.0);
}
