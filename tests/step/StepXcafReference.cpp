/*
 * Loads a STEP file into an XCAF document and makes two depth-first passes over its free shapes.
 * The first finds the largest part's diagonal, which gives the automatic deflection; the second
 * expands the tree into rows, counting a shared product once but its placements each time. The
 * second pass keeps the label path, the accumulated placement and the triangle counts in variables
 * of Of, and each call puts path and placement back before it returns.
 */
#include "StepXcafReference.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Poly_Triangulation.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Trsf.hxx>

#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <TCollection_AsciiString.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDF_Tool.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Shape.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

namespace {

// A label without a name attribute gives an empty string; otherwise the wide-character name is
// converted to UTF-8.
std::string NameOf(const TDF_Label& label) {
  Handle(TDataStd_Name) name;
  if (!label.FindAttribute(TDataStd_Name::GetID(), name)) return "";
  return TCollection_AsciiString(name->Get()).ToCString();
}

// The tag path, such as 0:1:1:2, is unique within one document, so it can key both the seen
// products and the triangle counts.
std::string EntryOf(const TDF_Label& label) {
  TCollection_AsciiString entry;
  TDF_Tool::Entry(label, entry);
  return entry.ToCString();
}

}  // namespace

StepXcafReference StepXcafReference::Of(const std::string& filePath, double deflection) {
  StepXcafReference out;
  // The default messenger is shared by the whole process, and its printers are not put back
  // afterwards.
  Message::DefaultMessenger()->ChangePrinters().Clear();
  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
  STEPCAFControl_Reader reader;
  reader.SetNameMode(Standard_True);
  // Transfer runs only after a successful read. On failure the result keeps its defaults: read is
  // false and the counts are zero.
  if (reader.ReadFile(filePath.c_str()) != IFSelect_RetDone || !reader.Transfer(document)) {
    XCAFApp_Application::GetApplication()->Close(document);
    return out;
  }
  out.read = true;
  Handle(XCAFDoc_ShapeTool) tool = XCAFDoc_DocumentTool::ShapeTool(document->Main());
  std::set<std::string> seen;
  std::vector<std::string> labels;
  // The automatic deflection, from every part reachable.
  double size = 0.0;
  std::function<void(TDF_Label)> measure = [&](TDF_Label label) {
    TDF_Label referred;
    if (XCAFDoc_ShapeTool::IsReference(label) && XCAFDoc_ShapeTool::GetReferredShape(label, referred))
      label = referred;
    if (!XCAFDoc_ShapeTool::IsAssembly(label)) {
      Bnd_Box box;
      // This has to come before any meshing: the box is taken from a face's triangles when it has
      // them, which would shift the automatic deflection.
      BRepBndLib::Add(XCAFDoc_ShapeTool::GetShape(label), box);
      if (!box.IsVoid()) size = std::max(size, std::sqrt(box.SquareExtent()));
      return;
    }
    TDF_LabelSequence components;
    XCAFDoc_ShapeTool::GetComponents(label, components, Standard_False);
    for (TDF_LabelSequence::Iterator it(components); it.More(); it.Next()) {
      TDF_Label child;
      if (XCAFDoc_ShapeTool::GetReferredShape(it.Value(), child)) measure(child);
    }
  };
  TDF_LabelSequence roots;
  tool->GetFreeShapes(roots);
  for (TDF_LabelSequence::Iterator it(roots); it.More(); it.Next()) measure(it.Value());
  // A largest part of 3 x 4 x 12 has a diagonal of 13, so about 0.013.
  out.automaticDeflection = size > 0.0 ? size * 0.001 : 0.1;
  if (deflection < 0.0) deflection = out.automaticDeflection;
  std::map<std::string, long> trianglesOf;
  gp_Trsf placement;
  std::function<void(TDF_Label, const std::string&)> walk = [&](TDF_Label label,
                                                              const std::string& rowLabel) {
    TDF_Label referred;
    if (XCAFDoc_ShapeTool::IsReference(label) && XCAFDoc_ShapeTool::GetReferredShape(label, referred))
      label = referred;
    labels.push_back(rowLabel);
    out.rowLabels.push_back(labels);
    ++out.rows;
    TDF_LabelSequence components;
    const bool assembly = XCAFDoc_ShapeTool::IsAssembly(label);
    if (assembly) XCAFDoc_ShapeTool::GetComponents(label, components, Standard_False);
    const bool first = seen.insert(EntryOf(label)).second;
    // Geometry: a part whose shape has a vertex at all (an empty assembly reads back as a part
    // of an empty compound).
    const TopoDS_Shape shape = assembly ? TopoDS_Shape() : XCAFDoc_ShapeTool::GetShape(label);
    const bool geometry = !shape.IsNull() && TopExp_Explorer(shape, TopAbs_VERTEX).More();
    // An assembly that places one bolt twice gives three rows and two pick paths, but two
    // products, two occurrences and one part, since the second visit to the bolt finds its entry
    // already in seen.
    if (first) {
      ++out.products;
      out.occurrences += components.Length();
      if (geometry) ++out.parts;
    }
    if (geometry) {
      ++out.pickPaths;
      std::array<double, 12> m;
      for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
          m[row * 4 + column] = placement.Value(row + 1, column + 1);
      out.pickPlacements.push_back(m);
      if (deflection > 0.0) {
        auto known = trianglesOf.find(EntryOf(label));
        if (known == trianglesOf.end()) {
          // The deflection is absolute, the angle limit is 0.5 radians and parallel meshing is
          // off. The triangles are stored on the shape's faces, so the temporary mesher can go
          // before they are counted.
          BRepMesh_IncrementalMesh(shape, deflection, Standard_False, 0.5, Standard_False);
          long triangles = 0;
          for (TopExp_Explorer face(shape, TopAbs_FACE); face.More(); face.Next()) {
            TopLoc_Location location;
            const Handle(Poly_Triangulation) mesh =
                BRep_Tool::Triangulation(TopoDS::Face(face.Current()), location);
            if (!mesh.IsNull()) triangles += mesh->NbTriangles();
          }
          known = trianglesOf.emplace(EntryOf(label), triangles).first;
        }
        out.pickTriangles.push_back(known->second);
      }
    }
    for (TDF_LabelSequence::Iterator it(components); it.More(); it.Next()) {
      TDF_Label child;
      XCAFDoc_ShapeTool::GetReferredShape(it.Value(), child);
      // The child's location applies first, then the parent's: a bolt at x = 5 in an assembly
      // moved by 100 lands at 105. Restoring the saved copy keeps siblings from inheriting each
      // other's placement.
      const gp_Trsf parent = placement;
      placement = parent * XCAFDoc_ShapeTool::GetLocation(it.Value()).Transformation();
      walk(child, NameOf(it.Value()));
      placement = parent;
    }
    labels.pop_back();
  };
  TDF_LabelSequence free;
  tool->GetFreeShapes(free);
  for (TDF_LabelSequence::Iterator it(free); it.More(); it.Next()) walk(it.Value(), NameOf(it.Value()));
  XCAFApp_Application::GetApplication()->Close(document);
  return out;
}
