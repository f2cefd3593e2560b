#ifndef VORStepStructureReader_h
#define VORStepStructureReader_h

#include <TopoDS_Shape.hxx>
#include <string>
#include <vector>

#include "VORStepProductTables.h"
#include "VORStepShapeColours.h"

class STEPControl_Reader;
class VORStepProgress;

// Reads the product structure straight from a STEP model's own assembly entities (products,
// their definitions and shape representations, next assembly usage occurrences and the
// placements of their context-dependent shape representations), and transfers each distinct
// part's geometry once: the time grows with the size of the file, however often one product is
// used. It gives what Open CASCADE's XCAF reader gives for the same file: the same products,
// occurrences, roots, names and placements, in the same order, and each part's colour as XCAF
// puts it on the part's own label (a style on the part's shape itself).
class VORStepStructureReader {
 public:
  enum Result {
    Read,        // *tables and *shapes filled
    NotHandled,  // the file uses what this reader does not read: the caller reads it with XCAF
    Failed,      // *error says why
  };
  // reader has read the file (ReadFile). Fills tables->products, occurrences and roots (labels
  // are the file's names, empty where it gives none; tables->shapes is left to the caller) and
  // *shapes, one per product: a part's geometry, null for an assembly or a part without any.
  // Product::shape stays -1 (the meshes are the caller's). Product::colour is the part's surface
  // colour as XCAF's colour mode reads it; colours XCAF gives faces or occurrences are not read.
  // NotHandled: *error says what the file holds that this reader leaves to XCAF. The reader may
  // then hold the parts it transferred; XCAF's transfer of the same reader (for instance
  // STEPCAFControl_Reader::ChangeReader()) reuses them and gives what it gives a fresh reader.
  // Progress: the phase "transferring", with the share of distinct parts transferred.
  // insideParts (when given) gets the colours styles give a part's faces, shells and solids;
  // definitions (when given) the file's entity number of each product's definition.
  static Result ReadStructure(STEPControl_Reader& reader, VORStepProductTables* tables,
                              std::vector<TopoDS_Shape>* shapes, std::string* error,
                              VORStepProgress* progress, VORStepShapeColours* insideParts = nullptr,
                              std::vector<int>* definitions = nullptr);
};

#endif
