/*
 * Collects a product structure as a flat list whose entries refer to each other by index, then
 * turns it into a STEP file. The Add methods touch no Open CASCADE object; Write builds a fresh
 * XCAF document from the list on each call, names its labels and hands it to the STEP writer.
 * Because Write leaves the list as it is, products can be added afterwards and the file written
 * again.
 */
#include "VORStepAssemblyWriter.h"

#include <functional>

#include <BRepPrimAPI_MakeBox.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <STEPControl_StepModelType.hxx>
#include <Standard_Failure.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopoDS_Compound.hxx>
#include <BRep_Builder.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp_Trsf.hxx>

#include "VORStepQuietMessages.h"
#include "VORStepXcafDocument.h"

int VORStepAssemblyWriter::AddPart(const char* name, double dx, double dy, double dz) {
  // The flag beside the name keeps a null name (no name is set) apart from an empty one.
  _products.push_back({name ? 1 : 0, name ? name : "", 0, dx, dy, dz, {}});
  return static_cast<int>(_products.size()) - 1;
}

int VORStepAssemblyWriter::AddAssembly(const char* name) {
  _products.push_back({name ? 1 : 0, name ? name : "", 1, 0, 0, 0, {}});
  return static_cast<int>(_products.size()) - 1;
}

HRESULT VORStepAssemblyWriter::AddOccurrence(int assembly, int product, const char* name,
                                             double x, double y, double z) {
  const int size = static_cast<int>(_products.size());
  if (assembly < 0 || assembly >= size || product < 0 || product >= size) return E_FAIL;
  // This catches direct self-placement. A longer circle, such as 0 in 1 and 1 in 0, is accepted
  // here and makes Write fail.
  if (!_products[assembly].assembly || assembly == product) return E_FAIL;
  _products[assembly].placements.push_back({product, name ? 1 : 0, name ? name : "", x, y, z});
  return S_OK;
}


HRESULT VORStepAssemblyWriter::Write(const char* filePath, std::string* error) const {
  if (!filePath || !*filePath) {
    if (error) *error = "no file to write";
    return E_FAIL;
  }
  VORStepQuietMessages quiet;
  VORStepXcafDocument guard;
  HRESULT result = E_FAIL;
  try {
    const Handle(TDocStd_Document)& document = guard.Open();
    Handle(XCAFDoc_ShapeTool) tool = XCAFDoc_DocumentTool::ShapeTool(document->Main());
    std::vector<TDF_Label> labels(_products.size());
    bool loop = false;
    // An assembly places labels that exist: products are built before what places them.
    std::vector<char> built(_products.size(), 0);
    std::function<void(size_t)> build = [&](size_t index) {
      if (built[index]) return;
      // Marked before the recursion, so that a circle ends. With 0 and 1 placed in each other,
      // build(0) calls build(1), whose build(0) returns at once while labels[0] is still null;
      // that null is what reveals the loop.
      built[index] = 1;
      const Product& product = _products[index];
      if (product.assembly) {
        for (const Placement& placement : product.placements) build(placement.product);
        labels[index] = tool->NewShape();
        for (const Placement& placement : product.placements) {
          if (labels[placement.product].IsNull()) {  // still being built: it contains itself
            loop = true;
            continue;
          }
          gp_Trsf move;
          move.SetTranslation(gp_Vec(placement.x, placement.y, placement.z));
          const TDF_Label component =
              tool->AddComponent(labels[index], labels[placement.product], TopLoc_Location(move));
          // The name goes on the component label, so each occurrence can have its own while the
          // product keeps its name.
          if (placement.named)
            TDataStd_Name::Set(component,
                               TCollection_ExtendedString(placement.name.c_str(), Standard_True));
        }
      } else {
        // Standard_False keeps the shape a simple part instead of having it split up as an
        // assembly.
        labels[index] = tool->AddShape(
            BRepPrimAPI_MakeBox(product.dx, product.dy, product.dz).Shape(), Standard_False);
      }
      if (product.named)
        TDataStd_Name::Set(labels[index],
                           TCollection_ExtendedString(product.name.c_str(), Standard_True));
    };
    for (size_t i = 0; i < _products.size(); ++i) build(i);
    // Components were added after their assemblies' shapes were made; this brings the assembly
    // shapes up to date before the transfer.
    tool->UpdateAssemblies();

    STEPCAFControl_Writer writer;
    writer.SetNameMode(Standard_True);
    // Tested before the transfer, so a structure with a loop writes no file.
    if (loop) {
      if (error) *error = std::string(filePath) + ": a product is placed in itself";
    } else if (!writer.Transfer(document, STEPControl_AsIs)) {
      if (error) *error = std::string(filePath) + ": Open CASCADE could not transfer the model";
    } else if (writer.Write(filePath) != IFSelect_RetDone) {
      if (error) *error = std::string(filePath) + ": Open CASCADE could not write it";
    } else {
      result = S_OK;
    }
  } catch (const Standard_Failure& failure) {
    if (error) *error = std::string(filePath) + ": " + failure.GetMessageString();
    result = E_FAIL;
  }
  return result;
}
