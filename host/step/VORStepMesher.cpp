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
#include <memory>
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
  // Nodes are stored in the face's own coordinates; without this placement a face that is located
  // within the part would land in the wrong spot.
  const gp_Trsf placement = location.Transformation();
  const bool reversed = face.Orientation() == TopAbs_REVERSED;
  // Indices count over the whole part, while Open CASCADE numbers each face's nodes from 1: with
  // 24 vertices already in the mesh, this face's node 1 becomes index 24.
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
    // Stored triangles follow the surface and ignore the face's orientation. Swapping two corners
    // turns the winding and, through the cross product below, the normal as well.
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
    // Left unnormalised: its length is twice the triangle's area, so larger triangles weigh more
    // in the average.
    const double cross[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                             u[0] * v[1] - u[1] * v[0]};
    for (int corner : {a, b, c})
      for (int k = 0; k < 3; ++k) normals[static_cast<size_t>(corner - 1) * 3 + k] += cross[k];
  }
  for (int n = 0; n < nodes; ++n) {
    double* normal = &normals[static_cast<size_t>(n) * 3];
    const double length =
        std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    // A node without a usable sum gets (0, 0, 1), which avoids dividing by zero and keeps one
    // normal per position, as VORStepModel::Check demands.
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

// Fills box with the minimum x, y, z in 0 to 2 and the maximum in 3 to 5, starting from the first
// vertex; a mesh without vertices leaves it untouched.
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
    // A damaged part can have a box of no finite size, or none Open CASCADE can compute: it
    // does not set the deflection of the others (its own meshing says what becomes of it).
    Bnd_Box box;
    try {
      BRepBndLib::Add(shape, box);
    } catch (const Standard_Failure&) {
      continue;
    }
    if (box.IsVoid()) continue;
    const double extent = std::sqrt(box.SquareExtent());
    if (std::isfinite(extent)) size = std::max(size, extent);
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

enum Outcome : int { Meshed, PastAllowance, FailedToMesh };

std::atomic<bool> threadsLeftRunning(false);
void (*taskStartHook)(size_t) = nullptr;

// What the meshing threads share, held by each of them: a thread left behind on a part that
// ignores its deadline keeps it alive after Mesh has returned.
struct MeshRun {
  std::vector<TopoDS_Shape> tasks;  // the distinct parts
  IMeshTools_Parameters parameters;
  double allowance = 0.0;
  std::atomic<size_t> next{0};
  std::atomic<size_t> done{0};
  std::atomic<bool> outOfMemory{false};
  std::unique_ptr<std::atomic<int>[]> outcomes;  // by task
  std::vector<std::string> failures;             // by task, set before done counts it
  std::unique_ptr<std::atomic<long>[]> current;  // by thread: its task, -1 between tasks
  std::unique_ptr<std::atomic<double>[]> since;  // by thread: when it began its task

  static double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  // thread: this thread's slot; -1 when the caller's thread does all the work.
  static void Work(std::shared_ptr<MeshRun> run, size_t thread) {
    const bool slot = thread != static_cast<size_t>(-1);
    for (size_t i; (i = run->next++) < run->tasks.size();) {
      if (slot) {
        run->since[thread] = Now();
        run->current[thread] = static_cast<long>(i);
      }
      if (taskStartHook) taskStartHook(i);
      try {
        Handle(MeshDeadline) deadline = new MeshDeadline(run->allowance);
        BRepMesh_IncrementalMesh mesher(run->tasks[i], run->parameters, deadline->Start());
        if (deadline->Passed()) run->outcomes[i] = PastAllowance;
      } catch (const Standard_Failure& failure) {
        run->outcomes[i] = FailedToMesh;
        run->failures[i] = failure.GetMessageString();
      } catch (const std::bad_alloc&) {
        run->outOfMemory = true;
        run->outcomes[i] = FailedToMesh;
      }
      if (slot) run->current[thread] = -1;
      ++run->done;
    }
  }
};

std::string PartName(const VORStepProductTables& tables, size_t p) {
  const std::string& label = tables.products[p].label;
  return label.empty() ? "the part without a name (product " + std::to_string(p + 1) + ")"
                       : "the part \"" + label + "\"";
}

}  // namespace

void VORStepMesher::Mesh(const std::vector<TopoDS_Shape>& shapes, double deflection,
                         double allowanceSeconds, bool leaveStuckParts,
                         VORStepProductTables* tables, VORStepProgress* progress,
                         const VORStepShapeColours* insideParts) {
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
  std::shared_ptr<MeshRun> run = std::make_shared<MeshRun>();
  const size_t tasks = parts.size();
  run->tasks.reserve(tasks);
  for (size_t p : parts) run->tasks.push_back(shapes[p]);
  run->parameters.Deflection = deflection;
  run->parameters.Angle = 0.5;
  run->parameters.Relative = Standard_False;
  run->parameters.InParallel = Standard_False;
  run->allowance = allowanceSeconds;
  run->outcomes.reset(new std::atomic<int>[tasks]);
  for (size_t i = 0; i < tasks; ++i) run->outcomes[i] = Meshed;
  run->failures.resize(tasks);
  const size_t threads = std::min<size_t>(tasks, std::max(1u, std::thread::hardware_concurrency()));
  run->current.reset(new std::atomic<long>[threads]);
  run->since.reset(new std::atomic<double>[threads]);
  for (size_t t = 0; t < threads; ++t) run->current[t] = -1;
  std::vector<std::thread> pool;
  pool.reserve(threads);
  try {
    for (size_t t = 0; t < threads; ++t) pool.emplace_back(&MeshRun::Work, run, t);
  } catch (const std::system_error&) {
    // No more threads (a limit on them, or on the worker's memory): those made do the work.
  }
  if (pool.empty()) MeshRun::Work(run, static_cast<size_t>(-1));
  // This thread reports the share of parts meshed (the progress is not thread-safe) and, in a
  // worker, gives up on a part still meshing well past its allowance: the mesher looks at its
  // deadline only between steps, so a step that never ends holds its thread, which is left
  // behind (the worker exits once it has handed its result over).
  std::vector<char> givenUp(tasks, 0);
  size_t gaveUp = 0;
  const double giveUpAfter = 2.0 * allowanceSeconds + 1.0;
  std::vector<char> leftBehind(pool.size(), 0);
  while (run->done + gaveUp < tasks) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (progress)
      progress->Report(0.9 * static_cast<double>(run->done + gaveUp) / static_cast<double>(tasks));
    if (!leaveStuckParts || allowanceSeconds <= 0) continue;
    const double now = MeshRun::Now();
    for (size_t t = 0; t < pool.size(); ++t) {
      const long task = run->current[t];
      if (task < 0 || leftBehind[t] || now - run->since[t] < giveUpAfter) continue;
      leftBehind[t] = 1;
      givenUp[static_cast<size_t>(task)] = 1;
      ++gaveUp;
    }
  }
  for (size_t t = 0; t < pool.size(); ++t) {
    if (leftBehind[t]) {
      pool[t].detach();
      threadsLeftRunning = true;
    } else {
      pool[t].join();
    }
  }
  if (run->outOfMemory) throw std::bad_alloc();
  std::vector<Outcome> outcomes(shapes.size(), Meshed);
  std::vector<std::string> failures(shapes.size());
  for (size_t i = 0; i < tasks; ++i) {
    outcomes[parts[i]] = givenUp[i] ? PastAllowance : static_cast<Outcome>(run->outcomes[i].load());
    if (!givenUp[i]) failures[parts[i]] = run->failures[i];
  }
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
    if (insideParts && !insideParts->empty())
      AppendColouredFaces(shapes[p], *insideParts, product.colour, &mesh);
    else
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

bool VORStepMesher::ThreadsLeftRunning() {
  return threadsLeftRunning;
}

void VORStepMesher::SetTaskStartHook(void (*hook)(size_t task)) {
  taskStartHook = hook;
}
