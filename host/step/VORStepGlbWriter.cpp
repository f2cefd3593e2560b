#include "VORStepGlbWriter.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <Bnd_Box.hxx>
#include <Message_ProgressRange.hxx>
#include <RWGltf_CafWriter.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_IndexedDataMapOfStringString.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include "VORStepModel.h"
#include "VORStepQuietMessages.h"

namespace {

double AutomaticDeflection(const VORStepModel& model) {
  double size = 0.0;
  for (const VORStepModel::Product& product : model.products) {
    if (product.shape.IsNull()) continue;
    Bnd_Box box;
    BRepBndLib::Add(product.shape, box);
    if (box.IsVoid()) continue;
    size = std::max(size, std::sqrt(box.SquareExtent()));
  }
  return size > 0.0 ? size * 0.001 : 0.1;
}

bool WriteDocument(const VORStepModel& model, const Handle(TDocStd_Document)& document,
                   const std::string& glbPath, double deflection, std::string* error) {
  for (const VORStepModel::Product& product : model.products)
    if (!product.shape.IsNull())
      BRepMesh_IncrementalMesh(product.shape, deflection, Standard_False, 0.5, Standard_False);

  Handle(XCAFDoc_ShapeTool) tool = XCAFDoc_DocumentTool::ShapeTool(document->Main());
  const TDF_Label root = tool->NewShape();
  TDataStd_Name::Set(root, TCollection_ExtendedString(model.name.c_str(), Standard_True));
  long nodes = 0;
  model.Visit([&](const VORStepModel::Walk& walk) {
    const VORStepModel::Root& r = model.roots[walk.root];
    int product = r.product;
    TopLoc_Location location;
    for (int o : walk.occurrences) {
      location = location * model.occurrences[o].location;
      product = model.occurrences[o].product;
    }
    const TopoDS_Shape& shape = model.products[product].shape;
    if (model.products[product].assembly || shape.IsNull()) return true;
    VORStepModel::Walk pick = walk;
    pick.shape = 1;
    const TCollection_ExtendedString name(model.PathName(pick).c_str(), Standard_True);
    // A part label of its own for each path, so that its mesh carries the path's name too.
    const TDF_Label part = tool->NewShape();
    tool->SetShape(part, shape);
    TDataStd_Name::Set(part, name);
    const TDF_Label component = tool->AddComponent(root, part, location);
    TDataStd_Name::Set(component, name);
    ++nodes;
    return true;
  });
  if (nodes == 0) {
    *error = "the model has no geometry";
    return false;
  }
  tool->UpdateAssemblies();

  RWGltf_CafWriter writer(TCollection_AsciiString(glbPath.c_str()), Standard_True);
  writer.SetNodeNameFormat(RWMesh_NameFormat_Instance);
  writer.SetMeshNameFormat(RWMesh_NameFormat_Product);
  writer.ChangeCoordinateSystemConverter().SetInputLengthUnit(0.001);
  writer.ChangeCoordinateSystemConverter().SetInputCoordinateSystem(RWMesh_CoordinateSystem_Zup);
  TColStd_IndexedDataMapOfStringString info;
  if (!writer.Perform(document, info, Message_ProgressRange())) {
    *error = "Open CASCADE could not write it";
    return false;
  }
  return true;
}

}  // namespace

bool VORStepGlbWriter::Write(const VORStepModel& model, const std::string& glbPath,
                             double linearDeflection, std::string* error) {
  VORStepQuietMessages quiet;
  Handle(XCAFApp_Application) application = XCAFApp_Application::GetApplication();
  Handle(TDocStd_Document) document;
  bool written = false;
  try {
    application->NewDocument("MDTV-XCAF", document);
    const double deflection =
        linearDeflection > 0.0 ? linearDeflection : AutomaticDeflection(model);
    written = WriteDocument(model, document, glbPath, deflection, error);
  } catch (const Standard_Failure& failure) {
    *error = std::string("Open CASCADE failed writing it: ") + failure.GetMessageString();
    written = false;
  } catch (const std::bad_alloc&) {
    *error = "out of memory";
    written = false;
  }
  if (!document.IsNull() && document->IsOpened()) application->Close(document);
  return written;
}
