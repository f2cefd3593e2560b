// The benchmark suite: each case of the plug-in against the same job written directly on the
// host's objects, in the same run. See BenchRatioReporter for the tables it prints.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "BenchCases.h"
#include "BenchPeerFilter.h"
#include "BenchRatioReporter.h"
#include "BenchWorld.h"
#include "VORComponentAllocator.h"
#include "VORHost.h"
#include "VORHostInput.h"

const std::vector<long>& BenchSelectionSizes() {
  static const std::vector<long> sizes = {1000, 10000, 100000, 1000000};
  return sizes;
}

int main(int argc, char** argv) {
  // The suite runs itself again to measure one STEP open in a process of its own.
  const int childStatus = RunStepOpenChild(argc, argv);
  if (childStatus >= 0) return childStatus;

  // A short minimum time per benchmark keeps the whole suite near a minute. Five repetitions in
  // random order, folded into their median, steady the ratios on a shared machine: a burst of load
  // elsewhere then hits one repetition of several cases rather than all repetitions of one.
  // Explicit flags win.
  std::vector<char*> args(argv, argv + argc);
  static char defaultMinTime[] = "--benchmark_min_time=0.1";
  static char defaultRepetitions[] = "--benchmark_repetitions=5";
  static char defaultInterleaving[] = "--benchmark_enable_random_interleaving=true";
  for (char* flag : {defaultMinTime, defaultRepetitions, defaultInterleaving}) {
    const std::size_t nameLength = std::strchr(flag, '=') - flag;
    bool given = false;
    for (int i = 1; i < argc; ++i)
      if (std::strncmp(argv[i], flag, nameLength) == 0) given = true;
    if (!given) args.insert(args.begin() + 1, flag);
  }
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);

  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

  VORHost::Reset();
  const long liveAtStart = VORComponentAllocator::LiveComponents();
  BenchWorld::Create();

  RegisterCheckPathBenchmarks();
  RegisterHandOverBenchmarks();
  RegisterAcquiredObjectsBenchmarks();
  RegisterSelectionChangeBenchmarks();
  RegisterWholeCommandBenchmarks();
  RegisterManyAliveBenchmarks();
  RegisterStepImportBenchmarks();
  RegisterStepOpenBenchmarks();

  // A third of a second of work first, so that the first case does not pay for the processor
  // waking up.
  const auto warmUpEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  for (unsigned long spin = 0; std::chrono::steady_clock::now() < warmUpEnd; ++spin)
    benchmark::DoNotOptimize(spin);

  BenchRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  // The editors hold the selection's references; closing them gives the paths back.
  for (const char* editor : {"bench", "bench-command", "bench-selection", "bench-step"})
    VORHostInput::CloseEditor(VORHostInput::FindEditor(editor));
  ReleaseManyAliveBenchmarks();
  ReleaseStepImportBenchmarks();
  ReleaseStepOpenBenchmarks();
  BenchWorld::Destroy();
  BenchReleasePeer();
  int status = 0;
  const long leaked = VORComponentAllocator::LiveComponents() - liveAtStart;
  if (leaked != 0 || VORHost::FaultCount() != 0) {
    std::printf("host check FAILED: %ld components leaked, %ld host faults (last: %s)\n", leaked,
                VORHost::FaultCount(), VORHost::LastFault());
    status = 2;
  }
  return status;
}
