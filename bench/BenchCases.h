#ifndef BenchCases_h
#define BenchCases_h

#include <string>
#include <vector>

// Each file of cases registers its benchmarks, with their goals, through one of these.
void RegisterCheckPathBenchmarks();
void RegisterHandOverBenchmarks();
void RegisterAcquiredObjectsBenchmarks();
void RegisterSelectionChangeBenchmarks();
void RegisterWholeCommandBenchmarks();

// Cases that could not be built into this binary (a piece of the project they need is absent),
// named for the closing summary.
std::vector<std::string>& BenchMissingCases();

// The selection sizes of the linear cases: 10^3 .. 10^6.
const std::vector<long>& BenchSelectionSizes();

#endif
