#ifndef StepXcafReference_h
#define StepXcafReference_h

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

  static StepXcafReference Of(const std::string& filePath);
};

#endif
