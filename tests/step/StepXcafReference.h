#ifndef StepXcafReference_h
#define StepXcafReference_h

#include <array>
#include <string>
#include <vector>

// What XCAF itself reports for a STEP file, read without the importer: the reference the
// importer's objects and paths are checked against.
struct StepXcafReference {
  bool read = false;
  long products = 0;     // shape labels reachable from the free shapes, each once
  long occurrences = 0;  // component labels of those products
  long parts = 0;        // reachable products with geometry
  long rows = 0;         // the expanded tree: one row per root and per placement
  long pickPaths = 0;    // expanded placements that end at geometry, and root parts with it
  // The labels of each expanded row, root first: the product's name for a root, the
  // occurrence's name below (empty when unnamed). In depth-first order.
  std::vector<std::vector<std::string>> rowLabels;
  // For each pick path in the same order: its placement (rows of a 3x4 matrix, the product of
  // the components' locations from the root down) and, when Of was given a deflection, the
  // triangles of its part meshed with it.
  std::vector<std::array<double, 12>> pickPlacements;
  std::vector<long> pickTriangles;
  // The deflection the importer chooses by itself: a thousandth of the largest part's diagonal.
  double automaticDeflection = 0.0;

  // deflection > 0: each distinct part is meshed with it (Open CASCADE's mesher, one part at a
  // time), for pickTriangles; < 0: with the automatic deflection.
  static StepXcafReference Of(const std::string& filePath, double deflection = 0.0);
};

#endif
