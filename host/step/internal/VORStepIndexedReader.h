#ifndef VORStepIndexedReader_h
#define VORStepIndexedReader_h

#include <TopoDS_Shape.hxx>
#include <string>
#include <vector>

#include "VORStepProductTables.h"
#include "VORStepShapeColours.h"

class VORStepProgress;

// Reads a STEP file at the speed of its bytes: the product structure from the project's own
// index of the file's entities (VORStepEntityIndex), and each distinct part's geometry from its
// entity closure (its shape representations and what they reach, their contexts and units, the
// styles that point into them) written out as a small file of the same format, which Open
// CASCADE parses and transfers (VORStepStructureReader on that file). Open CASCADE never parses
// the occurrences, their placements or the products around them, which are most of a big file.
// It gives what VORStepStructureReader gives for the whole file, or NotHandled.
class VORStepIndexedReader {
 public:
  enum Result {
    Read,        // *tables (products, occurrences, roots), *shapes and *insideParts filled
    NotHandled,  // *why says what the file holds that this reader does not read with certainty:
                 // the caller reads it as before (a bad file too: the caller's error names it)
  };
  // tables->shapes, warnings and deflection are left as they are; Product::shape stays -1.
  // Progress: the phases "reading" (the index), "checking" (the structure), "transferring" and
  // "building". processes: how many processes (forked from this one) transfer the parts, in
  // groups; 1: this process; 0: chosen from the parts' count and the cores.
  static Result ReadFile(const std::string& path, VORStepProductTables* tables,
                         std::vector<TopoDS_Shape>* shapes, VORStepShapeColours* insideParts,
                         std::string* why, VORStepProgress* progress, int processes = 0);
  // The index's part alone (no Open CASCADE): the products, occurrences and roots of the bytes
  // data[0, size), and the closure file of their distinct parts (empty without any). The tests'
  // and the fuzz target's way in.
  static Result ReadStructure(const char* data, size_t size, int threads,
                              VORStepProductTables* tables, std::vector<int>* partDefinitions,
                              std::string* closure, std::string* why);
};

#endif
