#include "VORStepStructureReader.h"

#include <Geom_Axis2Placement.hxx>
#include <Interface_EntityIterator.hxx>
#include <Interface_Graph.hxx>
#include <Interface_Static.hxx>
#include <Quantity_ColorRGBA.hxx>
#include <STEPConstruct_Styles.hxx>
#include <STEPControl_ActorRead.hxx>
#include <STEPControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <StepAP214_AppliedDocumentReference.hxx>
#include <StepBasic_Document.hxx>
#include <StepBasic_Product.hxx>
#include <StepBasic_ProductDefinition.hxx>
#include <StepBasic_ProductDefinitionFormation.hxx>
#include <StepData_StepModel.hxx>
#include <StepGeom_Axis2Placement3d.hxx>
#include <StepGeom_GeomRepContextAndGlobUnitAssCtxAndGlobUncertaintyAssCtx.hxx>
#include <StepGeom_GeometricRepresentationContextAndGlobalUnitAssignedContext.hxx>
#include <StepRepr_AssemblyComponentUsage.hxx>
#include <StepRepr_CharacterizedDefinition.hxx>
#include <StepRepr_HArray1OfRepresentationItem.hxx>
#include <StepRepr_ItemDefinedTransformation.hxx>
#include <StepRepr_MappedItem.hxx>
#include <StepRepr_NextAssemblyUsageOccurrence.hxx>
#include <StepRepr_ProductDefinitionShape.hxx>
#include <StepRepr_RepresentationContext.hxx>
#include <StepRepr_RepresentedDefinition.hxx>
#include <StepRepr_ShapeAspect.hxx>
#include <StepRepr_ShapeRepresentationRelationship.hxx>
#include <StepRepr_ShapeRepresentationRelationshipWithTransformation.hxx>
#include <StepRepr_Transformation.hxx>
#include <StepShape_ContextDependentShapeRepresentation.hxx>
#include <StepShape_ShapeDefinitionRepresentation.hxx>
#include <StepShape_ShapeRepresentation.hxx>
#include <StepToGeom.hxx>
#include <StepVisual_Colour.hxx>
#include <StepVisual_FillAreaStyle.hxx>
#include <StepVisual_FillAreaStyleColour.hxx>
#include <StepVisual_HArray1OfFillStyleSelect.hxx>
#include <StepVisual_HArray1OfPresentationStyleAssignment.hxx>
#include <StepVisual_HArray1OfPresentationStyleSelect.hxx>
#include <StepVisual_HArray1OfRenderingPropertiesSelect.hxx>
#include <StepVisual_HArray1OfSurfaceStyleElementSelect.hxx>
#include <StepVisual_PreDefinedColour.hxx>
#include <StepVisual_PreDefinedItem.hxx>
#include <StepVisual_PresentationStyleAssignment.hxx>
#include <StepVisual_StyledItem.hxx>
#include <StepVisual_StyledItemTarget.hxx>
#include <StepVisual_SurfaceSideStyle.hxx>
#include <StepVisual_SurfaceStyleFillArea.hxx>
#include <StepVisual_SurfaceStyleRenderingWithProperties.hxx>
#include <StepVisual_SurfaceStyleTransparent.hxx>
#include <StepVisual_SurfaceStyleUsage.hxx>
#include <TCollection_AsciiString.hxx>
#include <TCollection_ExtendedString.hxx>
#include <TCollection_HAsciiString.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Iterator.hxx>
#include <TransferBRep.hxx>
#include <Transfer_Binder.hxx>
#include <Transfer_TransientProcess.hxx>
#include <XSControl_TransferReader.hxx>
#include <XSControl_WorkSession.hxx>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gp_Ax3.hxx>
#include <gp_Trsf.hxx>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "VORStepPlaceholderName.h"
#include "VORStepFailureText.h"
#include "VORStepProgress.h"

namespace {

using Key = const Standard_Transient*;

struct KeyPairHash {
  size_t operator()(const std::pair<Key, Key>& pair) const {
    const std::hash<Key> hash;
    return hash(pair.first) * 31u ^ hash(pair.second);
  }
};

// A name as ReadNames counts one: more than trailing spaces.
bool Usable(const Handle(TCollection_HAsciiString) & text) {
  return !text.IsNull() && text->UsefullLength() > 0;
}

// The placement of the parts is read by Open CASCADE as for a product placed in an assembly: the
// root's own transformation (read.step.root.transformation) applies to roots only. Restores the
// setting on the way out.
class RootTransformationOff {
 public:
  RootTransformationOff() : _value(Interface_Static::IVal("read.step.root.transformation")) {
    if (_value != 0) Interface_Static::SetIVal("read.step.root.transformation", 0);
  }
  ~RootTransformationOff() {
    if (_value != 0) Interface_Static::SetIVal("read.step.root.transformation", _value);
  }
  RootTransformationOff(const RootTransformationOff&) = delete;
  RootTransformationOff& operator=(const RootTransformationOff&) = delete;

 private:
  const Standard_Integer _value;
};

// The surface colour of a styled item as STEPConstruct_Styles::GetColors reads it, with each
// reference checked, since a file may leave one out: the last fill colour (a negative side's
// only where no other is given), and a rendering colour with its transparency, which XCAF
// takes over the fill colour. Curve and boundary colours XCAF keeps as curve colours, which the
// importer does not read.
struct SurfaceColour {
  Handle(StepVisual_Colour) fill, rendered;
  double transparency = 0.0;
};

void ReadFillArea(const Handle(StepVisual_SurfaceStyleFillArea) & fillArea,
                  StepVisual_SurfaceSide side, SurfaceColour* colour) {
  const Handle(StepVisual_FillAreaStyle) area = fillArea->FillArea();
  if (area.IsNull() || area->FillStyles().IsNull()) return;
  const Handle(StepVisual_HArray1OfFillStyleSelect) fills = area->FillStyles();
  for (Standard_Integer m = fills->Lower(); m <= fills->Upper(); ++m) {
    const Handle(StepVisual_FillAreaStyleColour) fill = fills->Value(m).FillAreaStyleColour();
    if (fill.IsNull()) continue;
    if (colour->fill.IsNull() || side != StepVisual_ssNegative) colour->fill = fill->FillColour();
  }
}

void ReadRendering(const Handle(StepVisual_SurfaceStyleRendering) & rendering,
                   SurfaceColour* colour) {
  colour->rendered = rendering->SurfaceColour();
  colour->transparency = 0.0;
  Handle(StepVisual_SurfaceStyleRenderingWithProperties) withProperties =
      Handle(StepVisual_SurfaceStyleRenderingWithProperties)::DownCast(rendering);
  if (withProperties.IsNull() || withProperties->Properties().IsNull()) return;
  const Handle(StepVisual_HArray1OfRenderingPropertiesSelect) properties =
      withProperties->Properties();
  for (Standard_Integer i = properties->Lower(); i <= properties->Upper(); ++i) {
    const Handle(StepVisual_SurfaceStyleTransparent) transparent =
        properties->Value(i).SurfaceStyleTransparent();
    if (!transparent.IsNull()) colour->transparency = transparent->Transparency();
  }
}

SurfaceColour SurfaceColourOf(const Handle(StepVisual_StyledItem) & style) {
  SurfaceColour colour;
  const Handle(StepVisual_HArray1OfPresentationStyleAssignment) assignments = style->Styles();
  if (assignments.IsNull()) return colour;
  for (Standard_Integer j = assignments->Lower(); j <= assignments->Upper(); ++j) {
    const Handle(StepVisual_PresentationStyleAssignment)& assignment = assignments->Value(j);
    if (assignment.IsNull() || assignment->Styles().IsNull()) continue;
    const Handle(StepVisual_HArray1OfPresentationStyleSelect) selects = assignment->Styles();
    for (Standard_Integer k = selects->Lower(); k <= selects->Upper(); ++k) {
      const Handle(StepVisual_SurfaceStyleUsage) usage = selects->Value(k).SurfaceStyleUsage();
      if (usage.IsNull() || usage->Style().IsNull() || usage->Style()->Styles().IsNull()) continue;
      const Handle(StepVisual_HArray1OfSurfaceStyleElementSelect) elements =
          usage->Style()->Styles();
      for (Standard_Integer l = elements->Lower(); l <= elements->Upper(); ++l) {
        const StepVisual_SurfaceStyleElementSelect& element = elements->Value(l);
        const Handle(StepVisual_SurfaceStyleFillArea) fillArea = element.SurfaceStyleFillArea();
        const Handle(StepVisual_SurfaceStyleRendering) rendering = element.SurfaceStyleRendering();
        if (!fillArea.IsNull())
          ReadFillArea(fillArea, usage->Side(), &colour);
        else if (!rendering.IsNull())
          ReadRendering(rendering, &colour);
      }
    }
  }
  return colour;
}

// 0xRRGGBBAA of XCAF's surface colour for the style (ReadColors: the rendering colour with
// 1 - transparency as alpha, else the fill colour, opaque), in sRGB as the importer's ColourOf
// converts it. A colour that does not decode stays Quantity_Color's default, as in ReadColors.
uint32_t PackedColour(const SurfaceColour& colour) {
  const Handle(StepVisual_Colour)& given = colour.rendered.IsNull() ? colour.fill : colour.rendered;
  Quantity_Color decoded;
  // DecodeColor reads a predefined colour's name without looking: it must be there.
  Handle(StepVisual_PreDefinedColour) predefined =
      Handle(StepVisual_PreDefinedColour)::DownCast(given);
  if (predefined.IsNull() || (!predefined->GetPreDefinedItem().IsNull() &&
                              !predefined->GetPreDefinedItem()->Name().IsNull()))
    STEPConstruct_Styles::DecodeColor(given, decoded);
  const Quantity_ColorRGBA full =
      colour.rendered.IsNull()
          ? Quantity_ColorRGBA(decoded)
          : Quantity_ColorRGBA(decoded, static_cast<float>(1.0f - colour.transparency));
  auto byte = [](double v) {
    return static_cast<uint32_t>(std::lround(std::min(1.0, std::max(0.0, v)) * 255.0));
  };
  Standard_Real r = 0, g = 0, b = 0;
  full.GetRGB().Values(r, g, b, Quantity_TOC_sRGB);
  return byte(r) << 24 | byte(g) << 16 | byte(b) << 8 | byte(full.Alpha());
}

// One read of one model: the maps from entities to what refers to them are built once, so that
// each step costs in proportion to the file, however often a product is used. Each step gives
// false with Why() set when the file holds what this reader does not read as XCAF does.
class StructureScan {
 public:
  explicit StructureScan(STEPControl_Reader& reader) : _reader(reader) {}

  bool IndexEntities();
  bool Walk();
  bool TransferParts(VORStepProgress* progress);
  bool CheckAssemblies();
  bool Place();
  void ReadColours(VORStepShapeColours* insideParts);
  void Fill(VORStepProductTables* tables, std::vector<TopoDS_Shape>* shapes,
            std::vector<int>* definitions) const;
  const std::string& Why() const { return _why; }

 private:
  struct Definition {
    Handle(StepBasic_ProductDefinition) entity;
    int childUsages = 0;  // usages that place something in it
    int product = -1;     // its index in the products, once walked
    int walking = 0;      // on the way down: met again, it contains itself
    int root = 0;
    std::vector<Handle(StepRepr_Representation)> representations;  // of its shape definitions
  };
  struct Usage {
    Handle(StepRepr_NextAssemblyUsageOccurrence) entity;
    int parent = -1, child = -1;                           // definitions
    Handle(StepRepr_Representation) originRep, targetRep;  // the relationship's rep1 and rep2
    Handle(StepGeom_Axis2Placement3d) origin, target;
    bool reversed = false;  // rep1 is the parent's
    gp_Trsf placement;
  };
  struct Product {
    int definition = -1;
    std::vector<int> occurrences;
    TopoDS_Shape shape;
    uint32_t colour = 0;
  };
  struct Occurrence {
    int usage = -1;
    int parent = -1, product = -1;  // products
  };

  bool Leave(const std::string& why) {
    _why = why;
    return false;
  }
  static std::string TypeName(const Handle(Standard_Transient) & entity) {
    return entity->DynamicType()->Name();
  }
  bool IndexProduct(const Handle(Standard_Transient) & entity);
  bool IndexEntity(const Handle(Standard_Transient) & entity);
  bool ResolveUsage(Usage* usage);
  bool ChildUsages(int definition, std::vector<int>* usages);
  void PrepareUnits(const Handle(StepRepr_Representation) & representation);
  std::string ConvertedName(const Handle(TCollection_HAsciiString) & name) const;

  STEPControl_Reader& _reader;
  Handle(StepData_StepModel) _model;
  Handle(STEPControl_ActorRead) _actor;
  std::string _why;

  std::vector<Definition> _definitions;
  std::unordered_map<Key, int> _definitionIndex;
  std::vector<Usage> _usages;
  std::unordered_map<Key, int> _usageIndex;
  std::unordered_set<std::string> _namelessIds;
  std::unordered_map<Key, Handle(StepRepr_ProductDefinitionShape)> _usageShape;  // of a usage
  std::unordered_map<Key, int> _usageShapeCount;
  std::unordered_map<Key, Handle(StepShape_ContextDependentShapeRepresentation)> _placementOf;
  std::unordered_map<Key, int> _placementCount;            // per product definition shape
  std::unordered_map<Key, int> _representationDefinition;  // -1: not a product definition's
  std::unordered_map<Key, int> _representationUses;        // shape definitions that use it
  std::unordered_set<std::pair<Key, Key>, KeyPairHash> _placementItems;  // (representation, axis)
  std::unordered_set<Key> _plainRelated;       // representations in a relationship of no placement
  std::unordered_set<int> _aspectDefinitions;  // definitions with shape aspects

  std::vector<Product> _products;
  std::vector<Occurrence> _occurrences;
  std::vector<int> _roots;  // products
  Key _unitContext = nullptr;
};

// First pass: the product definitions and their usages, which the rest refers to (often from
// before them in the file).
bool StructureScan::IndexProduct(const Handle(Standard_Transient) & entity) {
  const Handle(Standard_Type)& type = entity->DynamicType();
  if (entity->IsKind(STANDARD_TYPE(StepBasic_ProductDefinition))) {
    // Subtypes come with documents, and XCAF names only some of them.
    if (type != STANDARD_TYPE(StepBasic_ProductDefinition))
      return Leave("a product definition of type " + TypeName(entity));
    _definitionIndex[entity.get()] = static_cast<int>(_definitions.size());
    _definitions.emplace_back();
    _definitions.back().entity = Handle(StepBasic_ProductDefinition)::DownCast(entity);
  } else if (entity->IsKind(STANDARD_TYPE(StepRepr_AssemblyComponentUsage))) {
    // Higher usages (SHUO) and quantified or promised usages are read by XCAF in ways of their own.
    if (type != STANDARD_TYPE(StepRepr_NextAssemblyUsageOccurrence))
      return Leave("an assembly usage of type " + TypeName(entity));
    Handle(StepRepr_NextAssemblyUsageOccurrence) usage =
        Handle(StepRepr_NextAssemblyUsageOccurrence)::DownCast(entity);
    // As VORStepReader's ScanUsages: a usage without a name of its own is named by its identifier.
    if (!usage->Id().IsNull() && (usage->Name().IsNull() || usage->Name()->Length() == 0))
      _namelessIds.insert(usage->Id()->ToCString());
    _usageIndex[entity.get()] = static_cast<int>(_usages.size());
    _usages.emplace_back();
    _usages.back().entity = usage;
  }
  return true;
}

// Second pass: shapes, shape definitions, placements, representations.
bool StructureScan::IndexEntity(const Handle(Standard_Transient) & entity) {
  const Handle(Standard_Type)& type = entity->DynamicType();
  if (entity->IsKind(STANDARD_TYPE(StepRepr_ProductDefinitionShape))) {
    Handle(StepRepr_ProductDefinitionShape) shape =
        Handle(StepRepr_ProductDefinitionShape)::DownCast(entity);
    Handle(StepBasic_ProductDefinitionRelationship) relationship =
        shape->Definition().ProductDefinitionRelationship();
    if (!relationship.IsNull()) {
      _usageShape[relationship.get()] = shape;
      ++_usageShapeCount[relationship.get()];
    }
  } else if (entity->IsKind(STANDARD_TYPE(StepShape_ShapeDefinitionRepresentation))) {
    if (type != STANDARD_TYPE(StepShape_ShapeDefinitionRepresentation))
      return Leave("a shape definition of type " + TypeName(entity));
    Handle(StepShape_ShapeDefinitionRepresentation) definition =
        Handle(StepShape_ShapeDefinitionRepresentation)::DownCast(entity);
    Handle(StepRepr_Representation) representation = definition->UsedRepresentation();
    if (representation.IsNull()) return true;
    ++_representationUses[representation.get()];
    Handle(StepRepr_ProductDefinitionShape) shape = Handle(
        StepRepr_ProductDefinitionShape)::DownCast(definition->Definition().PropertyDefinition());
    Handle(StepBasic_ProductDefinition) product;
    if (!shape.IsNull()) {
      // A shape of one use of a product: XCAF reads it as neither the product's nor the place's.
      if (!shape->Definition().ProductDefinitionRelationship().IsNull())
        return Leave("a shape given to a usage occurrence");
      product = shape->Definition().ProductDefinition();
    }
    auto known = _definitionIndex.find(product.get());
    if (known == _definitionIndex.end()) {  // a shape aspect's, say
      _representationDefinition[representation.get()] = -1;
      return true;
    }
    _representationDefinition[representation.get()] = known->second;
    _definitions[known->second].representations.push_back(representation);
  } else if (entity->IsKind(STANDARD_TYPE(StepShape_ContextDependentShapeRepresentation))) {
    Handle(StepShape_ContextDependentShapeRepresentation) placement =
        Handle(StepShape_ContextDependentShapeRepresentation)::DownCast(entity);
    Handle(StepRepr_ProductDefinitionShape) shape = placement->RepresentedProductRelation();
    if (shape.IsNull()) return Leave("a placement of no usage");
    _placementOf[shape.get()] = placement;
    ++_placementCount[shape.get()];
  } else if (entity->IsKind(STANDARD_TYPE(StepRepr_MappedItem))) {
    // Open CASCADE reads mapped representations as assemblies of their own.
    return Leave("a mapped item");
  } else if (entity->IsKind(STANDARD_TYPE(StepRepr_ShapeAspect))) {
    Handle(StepRepr_ShapeAspect) aspect = Handle(StepRepr_ShapeAspect)::DownCast(entity);
    Handle(StepRepr_ProductDefinitionShape) shape = aspect->OfShape();
    if (!shape.IsNull()) {
      auto known = _definitionIndex.find(shape->Definition().ProductDefinition().get());
      if (known != _definitionIndex.end()) _aspectDefinitions.insert(known->second);
    }
  } else if (entity->IsKind(STANDARD_TYPE(StepBasic_Document)) ||
             entity->IsKind(STANDARD_TYPE(StepAP214_AppliedDocumentReference))) {
    // XCAF may read the products of another file in their place.
    return Leave("a reference to a document");
  } else if (type == STANDARD_TYPE(StepRepr_ShapeRepresentationRelationship)) {
    // A relationship without transformation joins representations into one (hybrid models).
    Handle(StepRepr_ShapeRepresentationRelationship) relationship =
        Handle(StepRepr_ShapeRepresentationRelationship)::DownCast(entity);
    _plainRelated.insert(relationship->Rep1().get());
    _plainRelated.insert(relationship->Rep2().get());
  }
  if (entity->IsKind(STANDARD_TYPE(StepRepr_Representation))) {
    Handle(StepRepr_Representation) representation =
        Handle(StepRepr_Representation)::DownCast(entity);
    Handle(StepRepr_HArray1OfRepresentationItem) items = representation->Items();
    if (!items.IsNull())
      for (Standard_Integer i = items->Lower(); i <= items->Upper(); ++i)
        if (!items->Value(i).IsNull() &&
            items->Value(i)->IsKind(STANDARD_TYPE(StepGeom_Axis2Placement3d)))
          _placementItems.insert({entity.get(), items->Value(i).get()});
  }
  return true;
}

bool StructureScan::IndexEntities() {
  _model = _reader.StepModel();
  if (_model.IsNull()) return Leave("no file read");
  if (_reader.WS().IsNull() || _reader.WS()->TransferReader().IsNull()) return Leave("no reader");
  _actor = Handle(STEPControl_ActorRead)::DownCast(_reader.WS()->TransferReader()->Actor());
  if (_actor.IsNull()) return Leave("no STEP reader");
  // Settings under which Open CASCADE reads a product other than from its own shapes.
  if (Interface_Static::IVal("read.step.nonmanifold") != 0) return Leave("non-manifold reading on");
  const Standard_Integer level = Interface_Static::IVal("read.step.assembly.level");
  if (level != 1 && level != 2) return Leave("assembly reading level " + std::to_string(level));
  if (TCollection_AsciiString(Interface_Static::CVal("read.step.product.mode")) != "ON")
    return Leave("product mode off");

  for (Standard_Integer i = 1; i <= _model->NbEntities(); ++i) {
    const Handle(Standard_Transient)& entity = _model->Value(i);
    if (!entity.IsNull() && !IndexProduct(entity)) return false;
  }
  for (Standard_Integer i = 1; i <= _model->NbEntities(); ++i) {
    const Handle(Standard_Transient)& entity = _model->Value(i);
    if (!entity.IsNull() && !IndexEntity(entity)) return false;
  }
  for (Usage& usage : _usages) {
    auto parent = _definitionIndex.find(usage.entity->RelatingProductDefinition().get());
    auto child = _definitionIndex.find(usage.entity->RelatedProductDefinition().get());
    if (parent == _definitionIndex.end() || child == _definitionIndex.end())
      return Leave("a usage without its products");
    usage.parent = parent->second;
    usage.child = child->second;
    ++_definitions[usage.parent].childUsages;
  }
  return true;
}

// The usages of an assembly in the order Open CASCADE places them: the order of the model's
// graph of what refers to the definition.
bool StructureScan::ChildUsages(int definition, std::vector<int>* usages) {
  const Definition& parent = _definitions[definition];
  if (parent.childUsages == 0) return true;
  Interface_EntityIterator sharing = _reader.WS()->Graph().Sharings(parent.entity);
  for (sharing.Start(); sharing.More(); sharing.Next()) {
    auto usage = _usageIndex.find(sharing.Value().get());
    if (usage != _usageIndex.end() && _usages[usage->second].parent == definition)
      usages->push_back(usage->second);
  }
  if (static_cast<int>(usages->size()) != parent.childUsages)
    return Leave("usages the model's graph does not list");
  return true;
}

// What STEPControl_ActorRead reads of a usage (TransferEntity of a next assembly usage occurrence
// and STEPConstruct_Assembly::CheckSRRReversesNAUO), from the maps: its one placement, which of
// the relationship's representations is the placed product's, and its axis placements.
bool StructureScan::ResolveUsage(Usage* usage) {
  Key key = usage->entity.get();
  auto shapeCount = _usageShapeCount.find(key);
  if (shapeCount == _usageShapeCount.end() || shapeCount->second != 1)
    return Leave("a usage without one shape");
  const Handle(StepRepr_ProductDefinitionShape)& shape = _usageShape[key];
  auto placementCount = _placementCount.find(shape.get());
  if (placementCount == _placementCount.end() || placementCount->second != 1)
    return Leave("a usage without one placement");
  Handle(StepRepr_ShapeRepresentationRelationship) relationship =
      _placementOf[shape.get()]->RepresentationRelation();
  if (relationship.IsNull() ||
      relationship->DynamicType() !=
          STANDARD_TYPE(StepRepr_ShapeRepresentationRelationshipWithTransformation))
    return Leave("a placement without transformation");
  Handle(StepRepr_ItemDefinedTransformation) transformation =
      Handle(StepRepr_ShapeRepresentationRelationshipWithTransformation)::DownCast(relationship)
          ->TransformationOperator()
          .ItemDefinedTransformation();
  if (transformation.IsNull()) return Leave("a placement by a transformation operator");
  usage->origin = Handle(StepGeom_Axis2Placement3d)::DownCast(transformation->TransformItem1());
  usage->target = Handle(StepGeom_Axis2Placement3d)::DownCast(transformation->TransformItem2());
  usage->originRep = relationship->Rep1();
  usage->targetRep = relationship->Rep2();
  if (usage->origin.IsNull() || usage->target.IsNull() || usage->originRep.IsNull() ||
      usage->targetRep.IsNull())
    return Leave("a placement without two axis placements");
  // Open CASCADE takes the first shape definition of a representation: one is certain.
  int ends[2];
  const Handle(StepRepr_Representation) *
      representations[2] = {&usage->originRep, &usage->targetRep};
  for (int i = 0; i < 2; ++i) {
    Key representation = representations[i]->get();
    auto uses = _representationUses.find(representation);
    if (uses == _representationUses.end() || uses->second != 1 ||
        _representationDefinition[representation] < 0)
      return Leave("a placement between representations of no one product");
    ends[i] = _representationDefinition[representation];
    // Units per representation: a context without them takes the units read before.
    Handle(StepRepr_RepresentationContext) context = (*representations[i])->ContextOfItems();
    if (context.IsNull() ||
        (!context->IsKind(
             STANDARD_TYPE(StepGeom_GeometricRepresentationContextAndGlobalUnitAssignedContext)) &&
         !context->IsKind(
             STANDARD_TYPE(StepGeom_GeomRepContextAndGlobUnitAssCtxAndGlobUncertaintyAssCtx))))
      return Leave("a placement in a representation without units");
  }
  usage->reversed = !(ends[0] == usage->child && ends[1] == usage->parent) &&
                    ends[1] == usage->child && ends[0] == usage->parent;
  // Open CASCADE places the product of the placed representation; the name goes by the usage.
  if (ends[usage->reversed ? 1 : 0] != usage->child)
    return Leave("a placement of another product than its usage's");
  return true;
}

// Products after their children, each once, as VORStepReader's StructureWalk meets them in the
// XCAF document: roots in the reader's order, occurrences in the order of placement.
bool StructureScan::Walk() {
  const Standard_Integer rootCount = _reader.NbRootsForTransfer();
  if (rootCount <= 0) return Leave("no root to transfer");
  std::vector<int> rootDefinitions;
  for (Standard_Integer i = 1; i <= rootCount; ++i) {
    Handle(Standard_Transient) root = _reader.RootForTransfer(i);
    auto known = _definitionIndex.find(root.get());
    if (root.IsNull() || known == _definitionIndex.end())
      return Leave("a root that is no product definition");
    _definitions[known->second].root = 1;
    rootDefinitions.push_back(known->second);
  }
  struct Frame {
    int definition;
    std::vector<int> usages;
    size_t next = 0;
    std::vector<int> placed;  // occurrences
  };
  for (int rootDefinition : rootDefinitions) {
    if (_definitions[rootDefinition].product >= 0) return Leave("a root placed elsewhere");
    std::vector<Frame> stack;
    auto enter = [&](int definition) {
      _definitions[definition].walking = 1;
      stack.push_back(Frame{definition, {}, 0, {}});
      return ChildUsages(definition, &stack.back().usages);
    };
    if (!enter(rootDefinition)) return false;
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next < top.usages.size()) {
        Usage& usage = _usages[top.usages[top.next]];
        const Definition& child = _definitions[usage.child];
        if (child.product < 0) {
          if (child.walking) return Leave("a product that contains itself");
          if (!enter(usage.child)) return false;
          continue;  // back here once the child is a product
        }
        if (!ResolveUsage(&usage)) return false;
        top.placed.push_back(static_cast<int>(_occurrences.size()));
        _occurrences.push_back(Occurrence{top.usages[top.next], -1, child.product});
        ++top.next;
        continue;
      }
      const int index = static_cast<int>(_products.size());
      Definition& definition = _definitions[top.definition];
      definition.walking = 0;
      definition.product = index;
      _products.emplace_back();
      _products.back().definition = top.definition;
      _products.back().occurrences = top.placed;
      for (int o : top.placed) _occurrences[o].parent = index;
      stack.pop_back();
    }
    _roots.push_back(_definitions[rootDefinition].product);
  }
  return true;
}

// An assembly reads in XCAF as its occurrences only when it has no geometry of its own.
bool StructureScan::CheckAssemblies() {
  for (const Product& product : _products) {
    const Definition& definition = _definitions[product.definition];
    if (product.occurrences.empty()) continue;
    if (_aspectDefinitions.count(product.definition))
      return Leave("an assembly with shape aspects");
    for (const Handle(StepRepr_Representation) & representation : definition.representations) {
      if (_plainRelated.count(representation.get()))
        return Leave("an assembly with related representations");
      Handle(StepShape_ShapeRepresentation) shape =
          Handle(StepShape_ShapeRepresentation)::DownCast(representation);
      if (!shape.IsNull() && _actor->Recognize(shape))
        return Leave("an assembly with geometry of its own");
    }
  }
  return true;
}

// Each distinct part once, by Open CASCADE's own actor as XCAF's transfer reads it (a root part
// with the root's transformation, a placed one without), so that its shape is XCAF's.
bool StructureScan::TransferParts(VORStepProgress* progress) {
  std::vector<int> parts;
  for (int p = 0; p < static_cast<int>(_products.size()); ++p)
    if (_products[p].occurrences.empty()) parts.push_back(p);
  // Placed parts first, then root parts, with the root setting as the user has it.
  std::stable_partition(parts.begin(), parts.end(),
                        [&](int p) { return !_definitions[_products[p].definition].root; });
  Handle(XSControl_TransferReader) transfer = _reader.WS()->TransferReader();
  size_t done = 0;
  double reported = 0.0;
  if (progress) progress->Phase("transferring", 0.0);
  {
    RootTransformationOff placedParts;
    for (; done < parts.size() && !_definitions[_products[parts[done]].definition].root; ++done) {
      transfer->TransferOne(_definitions[_products[parts[done]].definition].entity, Standard_True);
      const double share = static_cast<double>(done + 1) / parts.size();
      if (progress && share - reported >= 0.01) progress->Report(reported = share);
    }
  }
  for (; done < parts.size(); ++done) {
    transfer->TransferOne(_definitions[_products[parts[done]].definition].entity, Standard_True);
    const double share = static_cast<double>(done + 1) / parts.size();
    if (progress && share - reported >= 0.01) progress->Report(reported = share);
  }
  Handle(Transfer_TransientProcess) process = transfer->TransientProcess();
  if (process.IsNull()) return Leave("nothing transferred");

  // As STEPCAFControl_Reader::AddShape: a part is one label per shape, and a compound holding a
  // representation's shape is an assembly. Both are left to XCAF.
  std::unordered_set<Key> representationShapes;
  std::unordered_set<Key> partShapes;
  for (int p : parts) {
    Product& product = _products[p];
    Handle(Transfer_Binder) binder = process->Find(_definitions[product.definition].entity);
    product.shape = binder.IsNull() ? TopoDS_Shape() : TransferBRep::ShapeResult(binder);
    if (product.shape.IsNull()) return Leave("a part that Open CASCADE does not transfer");
    if (!product.shape.Location().IsIdentity())
      return Leave("a part placed in its own representation");
    if (!partShapes.insert(product.shape.TShape().get()).second)
      return Leave("two products of one shape");
  }
  for (Standard_Integer i = 1; i <= _model->NbEntities(); ++i) {
    const Handle(Standard_Transient)& entity = _model->Value(i);
    if (entity.IsNull() || !entity->IsKind(STANDARD_TYPE(StepShape_ShapeRepresentation))) continue;
    const Standard_Integer index = process->MapIndex(entity);
    if (index <= 0) continue;
    const TopoDS_Shape shape = TransferBRep::ShapeResult(process->MapItem(index));
    if (!shape.IsNull()) representationShapes.insert(shape.TShape().get());
  }
  for (int p : parts) {
    const TopoDS_Shape& shape = _products[p].shape;
    if (shape.ShapeType() != TopAbs_COMPOUND) continue;
    for (TopoDS_Iterator it(shape, Standard_False, Standard_False); it.More(); it.Next()) {
      Key inner = it.Value().TShape().get();
      if (representationShapes.count(inner) || partShapes.count(inner))
        return Leave("a part made of representations of its own");
    }
  }
  if (progress) progress->Report(1.0);
  return true;
}

// As the actor's PrepareUnits, once per context: the axis placements that follow read in it.
void StructureScan::PrepareUnits(const Handle(StepRepr_Representation) & representation) {
  Key context = representation->ContextOfItems().get();
  if (context == _unitContext) return;
  _actor->PrepareUnits(representation, _reader.WS()->TransferReader()->TransientProcess());
  _unitContext = context;
}

// Each occurrence's placement as STEPControl_ActorRead::ComputeSRRWT computes it, with the
// membership of the axis placements in their representations looked up instead of searched.
bool StructureScan::Place() {
  Handle(Transfer_TransientProcess) process = _reader.WS()->TransferReader()->TransientProcess();
  for (const Occurrence& occurrence : _occurrences) {
    Usage& usage = _usages[occurrence.usage];
    Handle(StepGeom_Axis2Placement3d) origin = usage.origin, target = usage.target;
    const bool distinct = origin != target;
    const bool originIn = _placementItems.count({usage.originRep.get(), origin.get()}) != 0;
    const bool targetIn = _placementItems.count({usage.targetRep.get(), target.get()}) != 0;
    const bool swappedOrigin =
        distinct && _placementItems.count({usage.targetRep.get(), origin.get()});
    const bool swappedTarget =
        distinct && _placementItems.count({usage.originRep.get(), target.get()});
    if (!(originIn && targetIn) && swappedOrigin && swappedTarget) std::swap(origin, target);
    PrepareUnits(usage.originRep);
    Handle(Geom_Axis2Placement) from = StepToGeom::MakeAxis2Placement(origin);
    PrepareUnits(usage.targetRep);
    Handle(Geom_Axis2Placement) to = StepToGeom::MakeAxis2Placement(target);
    if (from.IsNull() || to.IsNull()) return Leave("an axis placement that does not read");
    gp_Trsf placement;
    placement.SetTransformation(gp_Ax3(to->Ax2()), gp_Ax3(from->Ax2()));
    if (placement.Form() == gp_Identity)
      placement = gp_Trsf();  // no location, as XCAF's
    else if (usage.reversed)
      placement = placement.Inverted();
    usage.placement = placement;
  }
  _actor->PrepareUnits(Handle(StepRepr_Representation)(), process);
  _unitContext = nullptr;
  return true;
}

// A part's colour as XCAF's ReadColors gives its label: each style in the order Open CASCADE
// loads them (LoadStyles, one pass over the file: the styled items of presentations and those
// standing alone), the shape its item was transferred to looked up as the document does
// (SearchUsingMap): a part when it is that part's shape itself, unmoved; a located one is an
// instance's and any other a sub-shape's, which the part's label does not carry. A later style
// overrides an earlier one. Styles given by the context of a usage stay on the part too: their
// context would be a shape given to a usage occurrence, which IndexEntity has left to XCAF.
void StructureScan::ReadColours(VORStepShapeColours* insideParts) {
  std::unordered_map<Key, int> partOfShape;
  for (int p = 0; p < static_cast<int>(_products.size()); ++p)
    if (_products[p].occurrences.empty() && !_products[p].shape.IsNull())
      partOfShape[_products[p].shape.TShape().get()] = p;
  if (partOfShape.empty()) return;
  STEPConstruct_Styles styles(_reader.WS());
  if (!styles.LoadStyles()) return;
  Handle(Transfer_TransientProcess) process = _reader.WS()->TransferReader()->TransientProcess();
  for (Standard_Integer i = 1; i <= styles.NbStyles(); ++i) {
    const Handle(StepVisual_StyledItem) style = styles.Style(i);
    if (style.IsNull()) continue;
    const SurfaceColour colour = SurfaceColourOf(style);
    if (colour.fill.IsNull() && colour.rendered.IsNull()) continue;
    const Standard_Integer index = process->MapIndex(style->ItemAP242().Value());
    if (index <= 0) continue;
    const TopoDS_Shape shape = TransferBRep::ShapeResult(process->MapItem(index));
    if (shape.IsNull() || !shape.Location().IsIdentity()) continue;
    auto part = partOfShape.find(shape.TShape().get());
    if (part != partOfShape.end())
      _products[part->second].colour = PackedColour(colour);
    else if (insideParts)  // a face's, a shell's or a solid's inside a part: the mesher's
      (*insideParts)[shape.TShape().get()] = PackedColour(colour);
  }
}

// As STEPCAFControl_Reader::convertName, and back to UTF-8 as the XCAF walk reads a name.
std::string StructureScan::ConvertedName(const Handle(TCollection_HAsciiString) & name) const {
  if (name.IsNull()) return std::string();
  const TCollection_ExtendedString wide(
      name->String(), _model->SourceCodePage() != Resource_FormatType_NoConversion);
  return TCollection_AsciiString(wide).ToCString();
}

void StructureScan::Fill(VORStepProductTables* tables, std::vector<TopoDS_Shape>* shapes,
                         std::vector<int>* definitions) const {
  static const std::unordered_set<std::string> noIds;
  if (definitions) {
    definitions->clear();
    for (const Product& product : _products)
      definitions->push_back(_model->IdentLabel(_definitions[product.definition].entity));
  }
  tables->products.clear();
  tables->occurrences.clear();
  tables->roots = _roots;
  shapes->assign(_products.size(), TopoDS_Shape());
  for (size_t p = 0; p < _products.size(); ++p) {
    const Product& product = _products[p];
    // STEPCAFControl_Reader::ReadNames: the product's name, else its identifier.
    Handle(StepBasic_Product) entity;
    const Handle(StepBasic_ProductDefinition)& definition = _definitions[product.definition].entity;
    if (!definition->Formation().IsNull()) entity = definition->Formation()->OfProduct();
    VORStepProductTables::Product row;
    if (!entity.IsNull())
      row.label = ConvertedName(Usable(entity->Name()) ? entity->Name() : entity->Id());
    if (VORStepIsPlaceholderName(row.label, noIds)) row.label.clear();
    row.assembly = product.occurrences.empty() ? 0 : 1;
    row.occurrences = product.occurrences;
    tables->products.push_back(std::move(row));
    // An assembly without occurrences reads back as a part of an empty compound: no geometry.
    if (!product.shape.IsNull() && TopExp_Explorer(product.shape, TopAbs_VERTEX).More()) {
      (*shapes)[p] = product.shape;
      tables->products.back().colour = product.colour;
    }
  }
  for (const Occurrence& occurrence : _occurrences) {
    const Usage& usage = _usages[occurrence.usage];
    const Handle(StepRepr_NextAssemblyUsageOccurrence)& entity = usage.entity;
    // ReadNames: the usage's description, else its name, else its identifier.
    VORStepProductTables::Occurrence row;
    if (entity->HasDescription() && Usable(entity->Description()))
      row.label = ConvertedName(entity->Description());
    else if (Usable(entity->Name()))
      row.label = ConvertedName(entity->Name());
    else
      row.label = ConvertedName(entity->Id());
    if (VORStepIsPlaceholderName(row.label, _namelessIds)) row.label.clear();
    row.parent = occurrence.parent;
    row.product = occurrence.product;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) row.matrix[r * 4 + c] = usage.placement.Value(r + 1, c + 1);
    tables->occurrences.push_back(std::move(row));
  }
}

}  // namespace

VORStepStructureReader::Result VORStepStructureReader::ReadStructure(
    STEPControl_Reader& reader, VORStepProductTables* tables, std::vector<TopoDS_Shape>* shapes,
    std::string* error, VORStepProgress* progress, VORStepShapeColours* insideParts,
    std::vector<int>* definitions) {
  try {
    StructureScan scan(reader);
    if (!scan.IndexEntities() || !scan.Walk() || !scan.CheckAssemblies() ||
        !scan.TransferParts(progress) || !scan.Place()) {
      if (error) *error = scan.Why();
      return NotHandled;
    }
    scan.ReadColours(insideParts);
    scan.Fill(tables, shapes, definitions);
    return Read;
  } catch (const Standard_Failure& failure) {
    if (error) *error = VORStepFailureText::Describe(reader.StepModel(), failure.GetMessageString());
  } catch (const std::bad_alloc&) {
    if (error) *error = "out of memory";
  }
  return Failed;
}
