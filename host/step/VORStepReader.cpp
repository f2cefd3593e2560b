#include "VORStepReader.h"

#include <cerrno>
#include <cctype>
#include <cstring>
#include <fstream>
#include <functional>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <sys/stat.h>

#include <IFSelect_ReturnStatus.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <STEPControl_Reader.hxx>
#include <StepData_StepModel.hxx>
#include <StepBasic_Product.hxx>
#include <StepBasic_ProductDefinition.hxx>
#include <StepBasic_ProductDefinitionFormation.hxx>
#include <StepRepr_NextAssemblyUsageOccurrence.hxx>
#include <TCollection_HAsciiString.hxx>
#include <Standard_Failure.hxx>
#include <TCollection_AsciiString.hxx>
#include <TDF_Label.hxx>
#include <TDF_LabelMapHasher.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDF_Tool.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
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

// Open CASCADE names what a file leaves unnamed: a placement by the identifier of its usage
// occurrence, or by the document entry its own writer wrote ("=>[0:1:1:2]"), a product by its
// writer's banner ("Open CASCADE STEP translator 7.6 1.1"). Those are no names: the importer
// makes up readable ones.
bool IsPlaceholder(const std::string& name, const std::unordered_set<std::string>& namelessIds) {
  return name.empty() || name.compare(0, 3, "=>[") == 0 ||
         name.compare(0, 29, "Open CASCADE STEP translator ") == 0 || namelessIds.count(name) != 0;
}

// Looks at the file's usage occurrences (a product placed in another): collects the identifiers
// of those without a name of their own, and finds a product that contains itself, which Open
// CASCADE's transfer would recurse into without end. False with *loopProduct naming such a
// product.
bool ScanUsages(STEPControl_Reader& reader, std::unordered_set<std::string>* namelessIds,
                std::string* loopProduct) {
  Handle(StepData_StepModel) model = reader.StepModel();
  if (model.IsNull()) return true;
  std::unordered_map<const Standard_Transient*, std::vector<const Standard_Transient*>> placed;
  std::unordered_map<const Standard_Transient*, Handle(StepBasic_ProductDefinition)> definitions;
  for (Standard_Integer i = 1; i <= model->NbEntities(); ++i) {
    Handle(StepRepr_NextAssemblyUsageOccurrence) usage =
        Handle(StepRepr_NextAssemblyUsageOccurrence)::DownCast(model->Value(i));
    if (usage.IsNull()) continue;
    if (!usage->Id().IsNull() && (usage->Name().IsNull() || usage->Name()->Length() == 0))
      namelessIds->insert(usage->Id()->ToCString());
    Handle(StepBasic_ProductDefinition) relating = usage->RelatingProductDefinition();
    Handle(StepBasic_ProductDefinition) related = usage->RelatedProductDefinition();
    if (relating.IsNull() || related.IsNull()) continue;
    placed[relating.get()].push_back(related.get());
    definitions[relating.get()] = relating;
  }
  // Depth first, iteratively: 1 on the way down, 2 done.
  std::unordered_map<const Standard_Transient*, int> state;
  for (const auto& start : placed) {
    if (state[start.first]) continue;
    std::vector<std::pair<const Standard_Transient*, size_t>> stack = {{start.first, 0}};
    state[start.first] = 1;
    while (!stack.empty()) {
      auto& top = stack.back();
      auto children = placed.find(top.first);
      if (children == placed.end() || top.second >= children->second.size()) {
        state[top.first] = 2;
        stack.pop_back();
        continue;
      }
      const Standard_Transient* child = children->second[top.second++];
      int& childState = state[child];
      if (childState == 1) {
        Handle(StepBasic_ProductDefinition) definition = definitions[child];
        *loopProduct = "?";
        if (!definition->Formation().IsNull() && !definition->Formation()->OfProduct().IsNull() &&
            !definition->Formation()->OfProduct()->Name().IsNull())
          *loopProduct = definition->Formation()->OfProduct()->Name()->ToCString();
        return false;
      }
      if (childState == 0) {
        childState = 1;
        stack.push_back({child, 0});
      }
    }
  }
  return true;
}

// A cheap look at the file before Open CASCADE parses it: its parser accepts much that is not a
// STEP file, and reports a cut-off file only as a partly read model.
bool CheckText(const std::string& filePath, std::string* error) {
  struct stat status;
  if (stat(filePath.c_str(), &status) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  if (S_ISDIR(status.st_mode)) {
    *error = "cannot read a folder";
    return false;
  }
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
  StructureWalk(VORStepModel* model, std::unordered_set<std::string> namelessIds)
      : _model(model), _namelessIds(std::move(namelessIds)) {}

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
    if (IsPlaceholder(product.label, _noIds)) product.label.clear();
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
        if (IsPlaceholder(occurrence.label, _namelessIds)) occurrence.label.clear();
        occurrence.product = childIndex;
        occurrence.location = XCAFDoc_ShapeTool::GetLocation(it.Value());
        placed.push_back(static_cast<int>(_model->occurrences.size()));
        _model->occurrences.push_back(std::move(occurrence));
      }
    } else {
      // An assembly without occurrences reads back as a part of an empty compound: no geometry,
      // nothing to pick.
      product.shape = XCAFDoc_ShapeTool::GetShape(label);
      if (!product.shape.IsNull() && !TopExp_Explorer(product.shape, TopAbs_VERTEX).More())
        product.shape.Nullify();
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

  VORStepModel* _model;
  NCollection_DataMap<TDF_Label, int, TDF_LabelMapHasher> _index;
  std::unordered_set<std::string> _namelessIds;
  const std::unordered_set<std::string> _noIds;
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
  // A loop of placements sends Open CASCADE's transfer into endless recursion: the file's own
  // usages say whether there is one, before the transfer.
  progress->Phase("checking", 0.0);
  std::unordered_set<std::string> namelessIds;
  std::string loopProduct;
  if (!ScanUsages(reader.ChangeReader(), &namelessIds, &loopProduct)) {
    *error = "the product \"" + loopProduct + "\" contains itself";
    return false;
  }
  progress->Phase("reading", 0.0);
  if (reader.ChangeReader().NbRootsForTransfer() == 0) {
    *error = "it holds no product";
    return false;
  }
  if (!reader.Transfer(document, progress->Start())) {
    *error = "Open CASCADE read it but could not transfer its products";
    return false;
  }
  progress->Phase("building", 1.0);
  Handle(XCAFDoc_ShapeTool) tool = XCAFDoc_DocumentTool::ShapeTool(document->Main());
  TDF_LabelSequence free;
  tool->GetFreeShapes(free);
  StructureWalk walk(model, std::move(namelessIds));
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
  } catch (const std::bad_alloc&) {
    *error = "out of memory";  // the document is closed all the same
    read = false;
  }
  if (!document.IsNull() && document->IsOpened()) application->Close(document);
  return read;
}
