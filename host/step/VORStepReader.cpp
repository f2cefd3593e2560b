#include "VORStepReader.h"

#include <cerrno>
#include <cctype>
#include <cstring>
#include <fstream>
#include <functional>
#include <unordered_map>
#include <vector>

#include <IFSelect_ReturnStatus.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <TCollection_AsciiString.hxx>
#include <TDF_Label.hxx>
#include <TDF_LabelMapHasher.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDF_Tool.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <NCollection_DataMap.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include "VORStepModel.h"
#include "VORStepProgress.h"
#include "VORStepQuietMessages.h"

namespace {

std::string NameOf(const TDF_Label& label) {
  Handle(TDataStd_Name) name;
  if (!label.FindAttribute(TDataStd_Name::GetID(), name)) return std::string();
  // Without a replacement character the conversion gives UTF-8.
  TCollection_AsciiString text(name->Get());
  return text.ToCString();
}

// A cheap look at the file before Open CASCADE parses it: its parser accepts much that is not a
// STEP file, and reports a cut-off file only as a partly read model.
bool CheckText(const std::string& filePath, std::string* error) {
  std::ifstream file(filePath, std::ios::binary);
  if (!file) {
    *error = std::strerror(errno);
    return false;
  }
  std::string head(256, '\0');
  file.read(&head[0], static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(file.gcount()));
  size_t start = head.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (start < head.size() && std::isspace(static_cast<unsigned char>(head[start]))) ++start;
  if (head.compare(start, 13, "ISO-10303-21;") != 0) {
    *error = "not a STEP file (it does not begin with ISO-10303-21;)";
    return false;
  }
  file.clear();
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  const std::streamoff tailSize = size < 256 ? size : 256;
  std::string tail(static_cast<size_t>(tailSize), '\0');
  file.seekg(size - tailSize);
  file.read(&tail[0], tailSize);
  size_t end = tail.find_last_not_of(" \t\r\n");
  const std::string trailer = "END-ISO-10303-21;";
  if (end == std::string::npos || end + 1 < trailer.size() ||
      tail.compare(end + 1 - trailer.size(), trailer.size(), trailer) != 0) {
    *error = "truncated (it does not end with END-ISO-10303-21;)";
    return false;
  }
  return true;
}

// Walks the document's product structure into the model, each product once.
class StructureWalk {
 public:
  StructureWalk(const Handle(XCAFDoc_ShapeTool)& tool, VORStepModel* model)
      : _tool(tool), _model(model) {}

  // The product's index, or -1 with *error set.
  int AddProduct(const TDF_Label& given, std::string* error) {
    TDF_Label label = given;
    TDF_Label referred;
    if (XCAFDoc_ShapeTool::IsReference(label) && XCAFDoc_ShapeTool::GetReferredShape(label, referred))
      label = referred;
    if (const int* known = _index.Seek(label)) {
      if (*known >= 0) return *known;
      *error = "the product " + Describe(label) + " contains itself";
      return -1;
    }
    _index.Bind(label, -1);  // on the way down: met again before it is done, it contains itself

    VORStepModel::Product product;
    product.label = NameOf(label);
    product.assembly = XCAFDoc_ShapeTool::IsAssembly(label) ? 1 : 0;
    std::vector<int> placed;
    if (product.assembly) {
      TDF_LabelSequence components;
      XCAFDoc_ShapeTool::GetComponents(label, components, Standard_False);
      for (TDF_LabelSequence::Iterator it(components); it.More(); it.Next()) {
        TDF_Label child;
        if (!XCAFDoc_ShapeTool::GetReferredShape(it.Value(), child)) continue;
        const int childIndex = AddProduct(child, error);
        if (childIndex < 0) return -1;
        VORStepModel::Occurrence occurrence;
        occurrence.label = NameOf(it.Value());
        occurrence.product = childIndex;
        occurrence.location = XCAFDoc_ShapeTool::GetLocation(it.Value());
        placed.push_back(static_cast<int>(_model->occurrences.size()));
        _model->occurrences.push_back(std::move(occurrence));
      }
    } else {
      product.shape = XCAFDoc_ShapeTool::GetShape(label);
    }
    const int index = static_cast<int>(_model->products.size());
    product.occurrences = placed;
    _model->products.push_back(std::move(product));
    for (int o : placed) _model->occurrences[o].parent = index;
    _index.ChangeFind(label) = index;
    return index;
  }

 private:
  std::string Describe(const TDF_Label& label) const {
    std::string name = NameOf(label);
    if (!name.empty()) return "\"" + name + "\"";
    TCollection_AsciiString entry;
    TDF_Tool::Entry(label, entry);
    return std::string("at ") + entry.ToCString();
  }

  Handle(XCAFDoc_ShapeTool) _tool;
  VORStepModel* _model;
  NCollection_DataMap<TDF_Label, int, TDF_LabelMapHasher> _index;
};

bool ReadDocument(const std::string& filePath, Handle(TDocStd_Document)& document,
                  VORStepModel* model, std::string* error, VORStepProgress* progress) {
  STEPCAFControl_Reader reader;
  reader.SetNameMode(Standard_True);
  reader.SetColorMode(Standard_False);
  reader.SetLayerMode(Standard_False);
  reader.SetPropsMode(Standard_False);
  reader.SetGDTMode(Standard_False);
  reader.SetMatMode(Standard_False);
  reader.SetViewMode(Standard_False);
  progress->Report(0.0);
  const IFSelect_ReturnStatus status = reader.ReadFile(filePath.c_str());
  if (status != IFSelect_RetDone) {
    *error = "Open CASCADE cannot read it as STEP";
    return false;
  }
  if (!reader.Transfer(document, progress->Start())) {
    *error = "Open CASCADE read it but found nothing to transfer";
    return false;
  }
  Handle(XCAFDoc_ShapeTool) tool = XCAFDoc_DocumentTool::ShapeTool(document->Main());
  TDF_LabelSequence free;
  tool->GetFreeShapes(free);
  StructureWalk walk(tool, model);
  for (TDF_LabelSequence::Iterator it(free); it.More(); it.Next()) {
    VORStepModel::Root root;
    root.product = walk.AddProduct(it.Value(), error);
    if (root.product < 0) return false;
    model->roots.push_back(root);
  }
  if (model->roots.empty()) {
    *error = "it holds no product";
    return false;
  }
  return true;
}

}  // namespace

bool VORStepReader::Read(const std::string& filePath, VORStepModel* model, std::string* error,
                         VORStepImport::ProgressFunction progressFunction, void* progressContext) {
  if (!CheckText(filePath, error)) return false;
  VORStepQuietMessages quiet;
  Handle(VORStepProgress) progress =
      new VORStepProgress(progressFunction, progressContext, "reading");
  Handle(XCAFApp_Application) application = XCAFApp_Application::GetApplication();
  Handle(TDocStd_Document) document;
  bool read = false;
  try {
    application->NewDocument("MDTV-XCAF", document);
    read = ReadDocument(filePath, document, model, error, progress.get());
  } catch (const Standard_Failure& failure) {
    *error = std::string("Open CASCADE failed reading it: ") + failure.GetMessageString();
    read = false;
  }
  if (!document.IsNull() && document->IsOpened()) application->Close(document);
  return read;
}
