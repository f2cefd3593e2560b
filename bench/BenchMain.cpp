// The benchmark suite: each case of the plug-in against the same job written directly on the
// host's objects, in the same run. See BenchRatioReporter for the tables it prints.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchCases.h"
#include "BenchRatioReporter.h"
#include "BenchWorld.h"
#include "VORComponentAllocator.h"
#include "VORHost.h"
#include "VORHostInput.h"

std::vector<std::string>& BenchMissingCases() {
  static std::vector<std::string> missing;
  return missing;
}

const std::vector<long>& BenchSelectionSizes() {
  static const std::vector<long> sizes = {1000, 10000, 100000, 1000000};
  return sizes;
}

int main(int argc, char** argv) {
  // A short minimum time per benchmark keeps the whole suite within a couple of minutes; the
  // large sizes still run several iterations. An explicit flag wins.
  // Three repetitions, folded into their median, steady the ratios on a shared machine.
  std::vector<char*> args(argv, argv + argc);
  bool minTimeGiven = false;
  bool repetitionsGiven = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--benchmark_min_time", 20) == 0) minTimeGiven = true;
    if (std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0) repetitionsGiven = true;
  }
  static char defaultMinTime[] = "--benchmark_min_time=0.1";
  static char defaultRepetitions[] = "--benchmark_repetitions=3";
  if (!minTimeGiven) args.insert(args.begin() + 1, defaultMinTime);
  if (!repetitionsGiven) args.insert(args.begin() + 1, defaultRepetitions);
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

  // A third of a second of work first, so that the first case does not pay for the processor
  // waking up.
  const auto warmUpEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  for (unsigned long spin = 0; std::chrono::steady_clock::now() < warmUpEnd; ++spin)
    benchmark::DoNotOptimize(spin);

  BenchRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  // The editors hold the selection's references; closing them gives the paths back.
  for (const char* editor : {"bench", "bench-command"})
    VORHostInput::CloseEditor(VORHostInput::FindEditor(editor));
  BenchWorld::Destroy();
  int status = 0;
  for (const std::string& missing : BenchMissingCases())
    std::printf("not built: %s\n", missing.c_str());
  const long leaked = VORComponentAllocator::LiveComponents() - liveAtStart;
  if (leaked != 0 || VORHost::FaultCount() != 0) {
    std::printf("host check FAILED: %ld components leaked, %ld host faults (last: %s)\n", leaked,
                VORHost::FaultCount(), VORHost::LastFault());
    status = 2;
  }
  return status;
}
