// Writes a small assembly, imports it and checks what the import built; exit 0 when all holds.
#include <cstdio>
#include <string>

#include "VORPathElement.h"
#include "VORStepAssemblyWriter.h"
#include "VORStepImport.h"
#include "VORTestKit.h"

// Round-trips a STEP file at the path in argv[1]: the writer fills it, the importer reads it back,
// and the exit code tells a missing argument (2) from a failed step or check (1).
int main(int argc, char** argv) {
  if (argc < 2) return 2;
  VORTestKit::ResetHost();
  VORStepAssemblyWriter writer;
  const int bolt = writer.AddPart("Bolt", 1, 1, 5);
  const int root = writer.AddAssembly("Frame");
  writer.AddOccurrence(root, bolt, "Bolt-1", 0, 0, 0);
  writer.AddOccurrence(root, bolt, "Bolt-2", 5, 0, 0);
  std::string error;
  if (FAILED(writer.Write(argv[1], &error))) return std::printf("%s\n", error.c_str()), 1;
  VORStepImport* import = nullptr;
  if (FAILED(VORStepImport::Import(argv[1], "F", &import, &error)))
    return std::printf("%s\n", error.c_str()), 1;
  const VORStepImport::Counts counts = import->GetCounts();
  VORPathElement* pick = import->MakePath("F:Frame/Bolt-2/Bolt-2.shape");
  // Bolt and Frame make two products, Bolt's two placements two occurrences, and Frame, Bolt-2 and
  // Bolt-2.shape the three path elements.
  const bool built = counts.products == 2 && counts.occurrences == 2 && pick && pick->GetSize() == 3;
  // Path and import are let go before CheckClean, so that neither counts as a leak; built keeps
  // the result beyond their release.
  if (pick) pick->Release();
  delete import;
  std::string report;
  if (!VORTestKit::CheckClean(&report)) return std::printf("%s\n", report.c_str()), 1;
  if (!built) return std::printf("unexpected counts or paths\n"), 1;
  std::printf("imported and released: 2 products, 2 occurrences\n");
  return 0;
}
