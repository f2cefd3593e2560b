#ifndef VORStepReader_h
#define VORStepReader_h

#include <string>

#include "VORStepImport.h"

class VORStepModel;

// Reads a STEP file with Open CASCADE's XDE into an XCAF document and fills a model with its
// products and occurrences (names, placements, geometry); the document is closed before Read
// returns. Checks what Open CASCADE does not report clearly itself: a missing file, a file that
// is not STEP, a truncated one, no product, a product that contains itself.
class VORStepReader {
 public:
  // True with *model filled (its host objects are not made yet); false with *error saying why,
  // without the file's name.
  static bool Read(const std::string& filePath, VORStepModel* model, std::string* error,
                   VORStepImport::ProgressFunction progress, void* progressContext);
};

#endif
