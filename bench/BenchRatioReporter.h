#ifndef BenchRatioReporter_h
#define BenchRatioReporter_h

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

// The console output of Google Benchmark, followed by the tables this suite exists for: each
// case's time per element against its baseline measured in the same run, how the time per element
// grows from the smallest to the largest size, and the figures some cases report as counters.
//
// Benchmarks name themselves "<case>/<variant...>/<size>/<role>", role "lib" for the library's
// road, "base" for the least work the same job takes on the host's interfaces, and "peer" for the
// same decision made by another toolkit; the counter "elems" holds the elements one iteration
// handles. Repetitions are folded into their median.
class BenchRatioReporter : public benchmark::ConsoleReporter {
 public:
  // A goal for the cases whose name starts with prefix: at most maxRatio times the baseline, and
  // a growth of the time per element from the smallest to the largest size at most maxScaling
  // times the baseline's own growth (0: none). The longest prefix that sets a goal applies.
  static void SetGoal(const std::string& prefix, double maxRatio, double maxScaling);
  // At most maxRatio times the peer's time per element, in the same run; peer names it.
  static void SetPeerGoal(const std::string& prefix, double maxRatio, const std::string& peer);
  // At most maxAllocations calls of the heap per element (the benchmark's "allocs/elem").
  static void SetAllocationGoal(const std::string& prefix, double maxAllocations);
  // Printed with the summary when a peer could not be measured (not built in, say).
  static void NotePeerMissing(const std::string& why);
  // A table of its own, printed after the others, for cases whose goals are not per element (a
  // whole open against another toolkit's, say); print gives the number of goals it missed.
  static void AddTable(int (*print)(std::FILE* out));

  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

 private:
  struct Measure {
    std::vector<double> nsPerElement;        // one per repetition
    std::map<std::string, double> counters;  // of the last repetition
  };
  struct Key {
    std::string label;  // case and variant
    long size;
    bool operator<(const Key& o) const {
      return label != o.label ? label < o.label : size < o.size;
    }
  };

  static double Median(std::vector<double> values);
  static double CounterOf(const Measure& m, const char* name);
  void PrintRatios(std::FILE* out);
  void PrintPeers(std::FILE* out);
  void PrintScaling(std::FILE* out);
  void PrintCounters(std::FILE* out);

  std::map<Key, Measure> _lib;
  std::map<Key, Measure> _base;
  std::map<Key, Measure> _peer;
  std::vector<std::string> _order;  // labels in the order they first ran
  std::map<std::string, std::map<std::string, double>> _figures;  // other runs' counters
  std::vector<std::string> _figureOrder;
  int _missedRatios = 0;
  int _missedPeerRatios = 0;
  int _missedAllocations = 0;
  int _missedScalings = 0;
  int _missedOthers = 0;
};

#endif
