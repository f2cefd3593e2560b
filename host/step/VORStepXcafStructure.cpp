/*
 * Flattens an XCAF document's tree of assemblies into products, occurrences and roots that refer
 * to one another by index, with a parallel list of shapes. Walk hands the document's free shapes
 * to StructureWalk, which recurses through the assemblies, remembers by label what it has added
 * and appends a product only after its children. ScanUsages works on the STEP model instead: it
 * looks for a product that contains itself and collects the ids of unnamed usages, the kind of set
 * Walk takes for weeding out placeholder occurrence names.
 */
#include "VORStepXcafStructure.h"

#include <NCollection_DataMap.hxx>
#include <Quantity_ColorRGBA.hxx>
#include <StepBasic_Product.hxx>
#include <StepBasic_ProductDefinition.hxx>
#include <StepBasic_ProductDefinitionFormation.hxx>
#include <StepData_StepModel.hxx>
#include <StepRepr_NextAssemblyUsageOccurrence.hxx>
#include <TCollection_AsciiString.hxx>
#include <TCollection_HAsciiString.hxx>
#include <TDF_Label.hxx>
#include <TDF_LabelMapHasher.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDF_Tool.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <algorithm>
#include <cmath>
#include <gp_Trsf.hxx>
#include <unordered_map>
#include <vector>

#include "VORStepPlaceholderName.h"

namespace {

std::string NameOf(const TDF_Label& label) {
  Handle(TDataStd_Name) name;
  if (!label.FindAttribute(TDataStd_Name::GetID(), name)) return std::string();
  // Without a replacement character the conversion gives UTF-8.
  TCollection_AsciiString text(name->Get());
  return text.ToCString();
}

// The colour XCAF keeps for a part: its surface colour, else its general one; 0 for none.
uint32_t ColourOf(const Handle(XCAFDoc_ColorTool) & colours, const TDF_Label& label) {
  if (colours.IsNull()) return 0;
  Quantity_ColorRGBA colour;
  if (!colours->GetColor(label, XCAFDoc_ColorSurf, colour) &&
      !colours->GetColor(label, XCAFDoc_ColorGen, colour))
    return 0;
  // Clamped before scaling, so a value outside 0 to 1 cannot spill into the neighbouring channel's
  // bits: 1.2 gives 255, 0.5 gives 128.
  auto byte = [](double v) {
    return static_cast<uint32_t>(std::lround(std::min(1.0, std::max(0.0, v)) * 255.0));
  };
  Standard_Real r = 0, g = 0, b = 0;
  colour.GetRGB().Values(r, g, b, Quantity_TOC_sRGB);
  // Packed as red, green, blue, alpha from the top byte down: opaque red is 0xFF0000FF, and opaque
  // black 0x000000FF, which stays distinct from 0 for none.
  return byte(r) << 24 | byte(g) << 16 | byte(b) << 8 | byte(colour.Alpha());
}

// The document's product structure into the tables, each product once.
class StructureWalk {
 public:
  // The tables, the shapes and the set of ids are borrowed and must outlive the walk.
  StructureWalk(VORStepProductTables* tables, std::vector<TopoDS_Shape>* shapes,
                Handle(XCAFDoc_ColorTool) colours,
                const std::unordered_set<std::string>& namelessIds)
      : _tables(tables), _shapes(shapes), _colours(colours), _namelessIds(namelessIds) {}

  // The product's index, or -1 with *error set.
  int AddProduct(const TDF_Label& given, std::string* error) {
    TDF_Label label = given;
    TDF_Label referred;
    if (XCAFDoc_ShapeTool::IsReference(label) &&
        XCAFDoc_ShapeTool::GetReferredShape(label, referred))
      label = referred;
    // An absent label is new, -1 is a product still being walked, and anything else is the
    // finished index, returned without adding a second product.
    if (const int* known = _index.Seek(label)) {
      if (*known >= 0) return *known;
      *error = "the product " + Describe(label) + " contains itself";
      return -1;
    }
    _index.Bind(label, -1);  // on the way down: met again before it is done, it contains itself

    VORStepProductTables::Product product;
    TopoDS_Shape shape;
    product.label = NameOf(label);
    // Checked against an empty set: the collected ids belong to usages, so they bear on occurrence
    // names only.
    if (VORStepIsPlaceholderName(product.label, _noIds)) product.label.clear();
    product.assembly = XCAFDoc_ShapeTool::IsAssembly(label) ? 1 : 0;
    std::vector<int> placed;
    if (product.assembly) {
      TDF_LabelSequence components;
      // Direct components only; deeper levels come from the recursion, which gives them their own
      // parent.
      XCAFDoc_ShapeTool::GetComponents(label, components, Standard_False);
      for (TDF_LabelSequence::Iterator it(components); it.More(); it.Next()) {
        TDF_Label child;
        if (!XCAFDoc_ShapeTool::GetReferredShape(it.Value(), child)) continue;
        // The child goes first, since the occurrence needs its index. An error is already
        // described by the inner call and just passes up.
        const int childIndex = AddProduct(child, error);
        if (childIndex < 0) return -1;
        VORStepProductTables::Occurrence occurrence;
        occurrence.label = NameOf(it.Value());
        if (VORStepIsPlaceholderName(occurrence.label, _namelessIds)) occurrence.label.clear();
        occurrence.product = childIndex;
        const gp_Trsf placement = XCAFDoc_ShapeTool::GetLocation(it.Value()).Transformation();
        // Three rows of four, row by row, from OCCT's indices that start at 1; the translation
        // lands in elements 3, 7 and 11.
        for (int row = 0; row < 3; ++row)
          for (int column = 0; column < 4; ++column)
            occurrence.matrix[row * 4 + column] = placement.Value(row + 1, column + 1);
        // Indices are noted one by one because an assembly's occurrences need not be adjacent. If
        // A holds part D and then assembly B with one child, D's occurrence is 0, the child's 1
        // and B's 2, so A keeps 0 and 2.
        placed.push_back(static_cast<int>(_tables->occurrences.size()));
        _tables->occurrences.push_back(std::move(occurrence));
      }
    } else {
      // An assembly without occurrences reads back as a part of an empty compound: no geometry,
      // nothing to pick.
      shape = XCAFDoc_ShapeTool::GetShape(label);
      if (!shape.IsNull() && !TopExp_Explorer(shape, TopAbs_VERTEX).More()) shape.Nullify();
      if (!shape.IsNull()) product.colour = ColourOf(_colours, label);
      // The colours XCAF puts on the part's faces, shells and solids: its sub-shape labels.
      TDF_LabelSequence inside;
      if (!shape.IsNull() && insideParts && XCAFDoc_ShapeTool::GetSubShapes(label, inside))
        for (TDF_LabelSequence::Iterator it(inside); it.More(); it.Next())
          if (const uint32_t colour = ColourOf(_colours, it.Value()))
            (*insideParts)[XCAFDoc_ShapeTool::GetShape(it.Value()).TShape().get()] = colour;
    }
    const int index = static_cast<int>(_tables->products.size());
    product.occurrences = placed;
    _tables->products.push_back(std::move(product));
    // Pushed for assemblies too, as a null shape, so that shapes and products keep the same
    // indices.
    _shapes->push_back(shape);
    // The parent's index exists only now, after its children have taken theirs.
    for (int o : placed) _tables->occurrences[o].parent = index;
    _index.ChangeFind(label) = index;
    return index;
  }

 private:
  std::string Describe(const TDF_Label& label) const {
    std::string name = NameOf(label);
    if (!name.empty()) return "\"" + name + "\"";
    // An unnamed product is told by its label's entry, such as 0:1:1:3.
    TCollection_AsciiString entry;
    TDF_Tool::Entry(label, entry);
    return std::string("at ") + entry.ToCString();
  }

  VORStepProductTables* _tables;
  std::vector<TopoDS_Shape>* _shapes;
  Handle(XCAFDoc_ColorTool) _colours;
  NCollection_DataMap<TDF_Label, int, TDF_LabelMapHasher> _index;
  const std::unordered_set<std::string>& _namelessIds;

 public:
  VORStepShapeColours* insideParts = nullptr;
  const std::unordered_set<std::string> _noIds;
};

}  // namespace

bool VORStepXcafStructure::ScanUsages(const Handle(StepData_StepModel) & model,
                                      std::unordered_set<std::string>* namelessIds,
                                      std::string* loopProduct) {
  if (model.IsNull()) return true;
  std::unordered_map<const Standard_Transient*, std::vector<const Standard_Transient*>> placed;
  std::unordered_map<const Standard_Transient*, Handle(StepBasic_ProductDefinition)> definitions;
  for (Standard_Integer i = 1; i <= model->NbEntities(); ++i) {
    Handle(StepRepr_NextAssemblyUsageOccurrence) usage =
        Handle(StepRepr_NextAssemblyUsageOccurrence)::DownCast(model->Value(i));
    if (usage.IsNull()) continue;
    // Done before the two ends are checked, so a usage that lacks one still contributes its id.
    if (!usage->Id().IsNull() && (usage->Name().IsNull() || usage->Name()->Length() == 0))
      namelessIds->insert(usage->Id()->ToCString());
    Handle(StepBasic_ProductDefinition) relating = usage->RelatingProductDefinition();
    Handle(StepBasic_ProductDefinition) related = usage->RelatedProductDefinition();
    if (relating.IsNull() || related.IsNull()) continue;
    // A child placed twice is listed twice; the second time it is found done and passed over.
    placed[relating.get()].push_back(related.get());
    definitions[relating.get()] = relating;
  }
  // Depth first, iteratively: 1 on the way down, 2 done.
  std::unordered_map<const Standard_Transient*, int> state;
  // Any assembly may serve as a start, since state is kept across starts. For A in B and B in A,
  // the product named is whichever the map yields first.
  for (const auto& start : placed) {
    if (state[start.first]) continue;
    std::vector<std::pair<const Standard_Transient*, size_t>> stack = {{start.first, 0}};
    state[start.first] = 1;
    while (!stack.empty()) {
      auto& top = stack.back();
      // find rather than operator[]: inserting here could rehash the map the outer loop is
      // iterating over.
      auto children = placed.find(top.first);
      if (children == placed.end() || top.second >= children->second.size()) {
        state[top.first] = 2;
        stack.pop_back();
        continue;
      }
      const Standard_Transient* child = children->second[top.second++];
      int& childState = state[child];
      if (childState == 1) {
        // A child in state 1 is still on the stack with children of its own, so it was recorded as
        // a relating definition and the handle is not null.
        Handle(StepBasic_ProductDefinition) definition = definitions[child];
        *loopProduct = "?";
        if (!definition->Formation().IsNull() && !definition->Formation()->OfProduct().IsNull() &&
            !definition->Formation()->OfProduct()->Name().IsNull())
          *loopProduct = definition->Formation()->OfProduct()->Name()->ToCString();
        return false;
      }
      if (childState == 0) {
        childState = 1;
        // This may reallocate the stack and leave top dangling; its position was already advanced
        // above.
        stack.push_back({child, 0});
      }
    }
  }
  return true;
}

bool VORStepXcafStructure::Walk(const Handle(TDocStd_Document) & document,
                                const std::unordered_set<std::string>& namelessIds,
                                VORStepProductTables* tables, std::vector<TopoDS_Shape>* shapes,
                                std::string* error, VORStepShapeColours* insideParts) {
  Handle(XCAFDoc_ShapeTool) tool = XCAFDoc_DocumentTool::ShapeTool(document->Main());
  TDF_LabelSequence free;
  tool->GetFreeShapes(free);
  StructureWalk walk(tables, shapes, XCAFDoc_DocumentTool::ColorTool(document->Main()),
                     namelessIds);
  // Has to be set before the first AddProduct; when null, the colours inside parts are not
  // gathered.
  walk.insideParts = insideParts;
  for (TDF_LabelSequence::Iterator it(free); it.More(); it.Next()) {
    const int root = walk.AddProduct(it.Value(), error);
    // The tables and shapes keep what was added before the failure, so they are not a complete
    // structure.
    if (root < 0) return false;
    tables->roots.push_back(root);
  }
  return true;
}
