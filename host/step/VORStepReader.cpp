#include "VORStepReader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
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
#include <Standard_OutOfMemory.hxx>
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
#include <XCAFDoc_ColorTool.hxx>
#include <Quantity_ColorRGBA.hxx>
#include <StepData_UndefinedEntity.hxx>
#include <gp_Trsf.hxx>

#include "VORStepMesher.h"
#include "VORStepStructureReader.h"
#include "VORStepPlaceholderName.h"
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

// A cheap look at the file before Open CASCADE parses it: only a regular file is read (a FIFO
// or a device would block or never end), its parser accepts much that is not a STEP file, and
// reports a cut-off file only as a partly read model.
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
  if (!S_ISREG(status.st_mode)) {
    *error = "not a regular file (a pipe, a device or a socket cannot be imported)";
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

// The colour XCAF keeps for a part: its surface colour, else its general one; 0 for none.
uint32_t ColourOf(const Handle(XCAFDoc_ColorTool)& colours, const TDF_Label& label) {
  if (colours.IsNull()) return 0;
  Quantity_ColorRGBA colour;
  if (!colours->GetColor(label, XCAFDoc_ColorSurf, colour) &&
      !colours->GetColor(label, XCAFDoc_ColorGen, colour))
    return 0;
  auto byte = [](double v) {
    return static_cast<uint32_t>(std::lround(std::min(1.0, std::max(0.0, v)) * 255.0));
  };
  Standard_Real r = 0, g = 0, b = 0;
  colour.GetRGB().Values(r, g, b, Quantity_TOC_sRGB);
  return byte(r) << 24 | byte(g) << 16 | byte(b) << 8 | byte(colour.Alpha());
}

// Walks the document's product structure into the tables, each product once.
class StructureWalk {
 public:
  StructureWalk(VORStepProductTables* tables, std::vector<TopoDS_Shape>* shapes,
                Handle(XCAFDoc_ColorTool) colours, std::unordered_set<std::string> namelessIds)
      : _tables(tables), _shapes(shapes), _colours(colours), _namelessIds(std::move(namelessIds)) {}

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

    VORStepProductTables::Product product;
    TopoDS_Shape shape;
    product.label = NameOf(label);
    if (VORStepIsPlaceholderName(product.label, _noIds)) product.label.clear();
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
        VORStepProductTables::Occurrence occurrence;
        occurrence.label = NameOf(it.Value());
        if (VORStepIsPlaceholderName(occurrence.label, _namelessIds)) occurrence.label.clear();
        occurrence.product = childIndex;
        const gp_Trsf placement = XCAFDoc_ShapeTool::GetLocation(it.Value()).Transformation();
        for (int row = 0; row < 3; ++row)
          for (int column = 0; column < 4; ++column)
            occurrence.matrix[row * 4 + column] = placement.Value(row + 1, column + 1);
        placed.push_back(static_cast<int>(_tables->occurrences.size()));
        _tables->occurrences.push_back(std::move(occurrence));
      }
    } else {
      // An assembly without occurrences reads back as a part of an empty compound: no geometry,
      // nothing to pick.
      shape = XCAFDoc_ShapeTool::GetShape(label);
      if (!shape.IsNull() && !TopExp_Explorer(shape, TopAbs_VERTEX).More()) shape.Nullify();
      if (!shape.IsNull()) product.colour = ColourOf(_colours, label);
    }
    const int index = static_cast<int>(_tables->products.size());
    product.occurrences = placed;
    _tables->products.push_back(std::move(product));
    _shapes->push_back(shape);
    for (int o : placed) _tables->occurrences[o].parent = index;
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

  VORStepProductTables* _tables;
  std::vector<TopoDS_Shape>* _shapes;
  Handle(XCAFDoc_ColorTool) _colours;
  NCollection_DataMap<TDF_Label, int, TDF_LabelMapHasher> _index;
  std::unordered_set<std::string> _namelessIds;
  const std::unordered_set<std::string> _noIds;
};

// Entities Open CASCADE's parser could not read: each is dropped from the model, so a file with
// any of them imports only in part, which the caller says.
long FailedEntities(STEPControl_Reader& reader) {
  Handle(StepData_StepModel) model = reader.StepModel();
  if (model.IsNull()) return 0;
  long failed = 0;
  for (Standard_Integer i = 1; i <= model->NbEntities(); ++i) {
    const Handle(Standard_Transient) entity = model->Value(i);
    if (entity.IsNull() || model->IsErrorEntity(i) || model->IsRedefinedContent(i) ||
        entity->IsKind(STANDARD_TYPE(StepData_UndefinedEntity)))
      ++failed;
  }
  return failed;
}

bool ReadDocument(const std::string& filePath, Handle(TDocStd_Document)& document,
                  VORStepProductTables* tables, std::vector<TopoDS_Shape>* shapes,
                  std::string* error, VORStepProgress* progress) {
  STEPCAFControl_Reader reader;
  reader.SetNameMode(Standard_True);
  reader.SetColorMode(Standard_True);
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
  Handle(StepData_StepModel) stepModel = reader.ChangeReader().StepModel();
  const long entities = stepModel.IsNull() ? 0 : stepModel->NbEntities();
  const long failed = FailedEntities(reader.ChangeReader());
  if (failed > 0)
    tables->warnings.push_back(std::to_string(failed) + " of " + std::to_string(entities) +
                               " entities could not be read and were left out");
  // A loop of placements sends Open CASCADE's transfer into endless recursion: the file's own
  // usages say whether there is one, before the transfer.
  progress->Phase("checking", 0.0);
  std::unordered_set<std::string> namelessIds;
  std::string loopProduct;
  if (!ScanUsages(reader.ChangeReader(), &namelessIds, &loopProduct)) {
    *error = "the product \"" + loopProduct + "\" contains itself";
    return false;
  }
  progress->Phase("transferring", 0.0);
  if (reader.ChangeReader().NbRootsForTransfer() == 0) {
    *error = "it holds no product";
    return false;
  }
  // The structure straight from the file's assembly entities, each part transferred once: XCAF's
  // transfer looks through every use of a product for each of its placements, so its time grows
  // with the square of the uses. What that reader does not handle, XCAF reads.
  std::string why;
  const VORStepStructureReader::Result structure =
      VORStepStructureReader::ReadStructure(reader.ChangeReader(), tables, shapes, &why, progress);
  if (structure == VORStepStructureReader::Failed) {
    *error = why;
    return false;
  }
  if (structure == VORStepStructureReader::Read) {
    progress->Phase("building", 1.0);
    if (tables->roots.empty()) {
      *error = "it holds no product";
      return false;
    }
    return true;
  }
  tables->products.clear();
  tables->occurrences.clear();
  tables->roots.clear();
  shapes->clear();
  if (!reader.Transfer(document, progress->Start())) {
    *error = "Open CASCADE read it but could not transfer its products";
    return false;
  }
  progress->Phase("building", 1.0);
  Handle(XCAFDoc_ShapeTool) tool = XCAFDoc_DocumentTool::ShapeTool(document->Main());
  Handle(XCAFDoc_ColorTool) colours = XCAFDoc_DocumentTool::ColorTool(document->Main());
  TDF_LabelSequence free;
  tool->GetFreeShapes(free);
  StructureWalk walk(tables, shapes, colours, std::move(namelessIds));
  for (TDF_LabelSequence::Iterator it(free); it.More(); it.Next()) {
    const int root = walk.AddProduct(it.Value(), error);
    if (root < 0) return false;
    tables->roots.push_back(root);
  }
  if (tables->roots.empty()) {
    *error = "it holds no product";
    return false;
  }
  return true;
}

}  // namespace

bool VORStepReader::Read(const std::string& filePath, const Options& options,
                         VORStepProductTables* tables, std::string* error,
                         VORStepImport::ProgressFunction progressFunction, void* progressContext) {
  if (!CheckText(filePath, error)) return false;
  VORStepQuietMessages quiet;
  Handle(VORStepProgress) progress =
      new VORStepProgress(progressFunction, progressContext, "reading");
  Handle(XCAFApp_Application) application = XCAFApp_Application::GetApplication();
  Handle(TDocStd_Document) document;
  bool read = false;
  try {
    std::vector<TopoDS_Shape> shapes;
    application->NewDocument("MDTV-XCAF", document);
    read = ReadDocument(filePath, document, tables, &shapes, error, progress.get());
    if (read) VORStepMesher::Mesh(shapes, options.deflection, tables, progress.get());
  } catch (const Standard_OutOfMemory&) {
    *error = "out of memory";
    read = false;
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
