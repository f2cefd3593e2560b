#ifndef BenchCases_h
#define BenchCases_h

#include <vector>

// Each file of cases registers its benchmarks, with their goals, through one of these.
void RegisterCheckPathBenchmarks();
void RegisterHandOverBenchmarks();
void RegisterAcquiredObjectsBenchmarks();
void RegisterSelectionChangeBenchmarks();
void RegisterWholeCommandBenchmarks();
void RegisterManyAliveBenchmarks();
void ReleaseManyAliveBenchmarks();   // its editors and the commands alive in them
void RegisterStepImportBenchmarks();  // nothing without the STEP importer
void ReleaseStepImportBenchmarks();   // its imports and files, before the leak check
void RegisterStepOpenBenchmarks();    // nothing without the STEP importer
void ReleaseStepOpenBenchmarks();     // its files and cache folders

// When argv asks for one measure of a STEP open (BenchStepOpenChild, in a child process of the
// suite): that measure's exit status; else -1.
int RunStepOpenChild(int argc, char** argv);

// The hand-over written directly against the host, on the current editor's selection: the least
// work the job needs, the baseline of every hand-over case.
void BaselineHandOver();

// The selection sizes of the linear cases: 10^3 .. 10^6.
const std::vector<long>& BenchSelectionSizes();

#endif
