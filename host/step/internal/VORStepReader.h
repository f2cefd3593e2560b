#ifndef VORStepReader_h
#define VORStepReader_h

#include <string>

#include "VORStepImport.h"
#include "VORStepProductTables.h"

// Reads a STEP file with Open CASCADE into product tables: its products and occurrences (names,
// placements, colours) and each part's mesh; the document is closed before Read returns. Checks
// what Open CASCADE does not report clearly itself: a missing file or one that is not a regular
// file, a file that is not STEP, a truncated one, no product, a product that contains itself.
// Entities the parser dropped become a warning in the tables.
class VORStepReader {
 public:
  struct Options {
    double deflection = 0.0;  // 0: chosen from the parts' size
    double meshAllowanceSeconds = 0.0;  // a part's meshing, past which it has no geometry; 0: none
    bool leaveStuckParts = false;       // a worker's: see VORStepMesher::Mesh
    // Processes forked to transfer the parts (VORStepIndexedReader::ReadFile): 0, chosen from
    // the parts' count, in a worker only (a process that runs no other thread while it reads: a
    // fork copies only the thread that makes it).
    int partProcesses = 1;
  };
  // True with *tables filled; false with *error saying why, without the file's name.
  static bool Read(const std::string& filePath, const Options& options,
                   VORStepProductTables* tables, std::string* error,
                   VORStepImport::ProgressFunction progress, void* progressContext);
};

#endif
