#ifndef VORStepXcafStructure_h
#define VORStepXcafStructure_h

#include <StepData_StepModel.hxx>
#include <TDocStd_Document.hxx>
#include <TopoDS_Shape.hxx>
#include <string>
#include <unordered_set>
#include <vector>

#include "VORStepProductTables.h"
#include "VORStepShapeColours.h"

// The product structure as Open CASCADE's XCAF reader gives it: the importer's way for a file the
// structure reader leaves to XCAF, and what that reader is checked against.
class VORStepXcafStructure {
 public:
  // Looks at the model's usage occurrences (a product placed in another): collects the
  // identifiers of those without a name of their own (XCAF names their occurrences by them), and
  // finds a product that contains itself, which Open CASCADE's transfer would recurse into
  // without end. False with *loopProduct naming such a product.
  static bool ScanUsages(const Handle(StepData_StepModel) & model,
                         std::unordered_set<std::string>* namelessIds, std::string* loopProduct);
  // Walks a document that XCAF transferred, from its free shapes, into the tables: each product
  // once, after what it places; occurrences in the document's order with their placements; a
  // part's geometry (null without any vertex) into *shapes and its colour. False with *error for
  // a product that contains itself.
  static bool Walk(const Handle(TDocStd_Document) & document,
                   const std::unordered_set<std::string>& namelessIds, VORStepProductTables* tables,
                   std::vector<TopoDS_Shape>* shapes, std::string* error,
                   VORStepShapeColours* insideParts = nullptr);
};

#endif
