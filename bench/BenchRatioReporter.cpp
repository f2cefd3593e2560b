/*
 * Collects the runs as the benchmark library reports them and, once all are done, prints
 * comparison tables and judges them against goals. Goals, extra tables and the reason for a
 * missing peer sit in process-wide lists, so they can be set before a reporter exists. Each run's
 * name is split into label, size and role, which picks the map its time is stored in; runs that do
 * not fit become plain figures. Finalize then sorts the labels, and each table looks up the goals
 * for a label, matches the roles by label and size, and adds to the count of misses.
 */
#include "BenchRatioReporter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// A goal's figures, each unset (negative) unless a SetGoal call gave it; a case takes each figure
// from the longest prefix that sets it.
struct Goal {
  std::string prefix;
  double maxRatio = -1;
  double maxScaling = -1;
  double maxPeerRatio = -1;
  std::string peer;
  double maxAllocations = -1;
};

std::vector<Goal>& Goals() {
  static std::vector<Goal> goals;
  return goals;
}

// Finds or appends, so the separate setters fill in one shared entry for a prefix. The position in
// the list matters, since GoalRank orders the tables by it. The reference holds only until the
// next goal is appended.
Goal& GoalNamed(const std::string& prefix) {
  for (Goal& g : Goals())
    if (g.prefix == prefix) return g;
  Goals().push_back(Goal{});
  Goals().back().prefix = prefix;
  return Goals().back();
}

std::vector<int (*)(std::FILE*)>& Tables() {
  static std::vector<int (*)(std::FILE*)> tables;
  return tables;
}

std::string& PeerMissing() {
  static std::string why;
  return why;
}

// The figures that apply to label: field by field, from the longest matching prefix setting it.
Goal GoalFor(const std::string& label) {
  Goal merged;
  std::size_t lengths[4] = {0, 0, 0, 0};
  bool any = false;
  for (const Goal& g : Goals()) {
    // The match is on plain text, not on whole name parts: prefix "a/b" applies to "a/bc" as well
    // as to "a/b/c".
    if (label.compare(0, g.prefix.size(), g.prefix) != 0) continue;
    any = true;
    auto take = [&](double from, double& to, int field) {
      // Zero counts as set, so a longer prefix can replace a shorter one's figure with 0. With "a"
      // giving ratio 2 and allocations 1, and "a/b" giving only ratio 3, label "a/b/c" gets ratio
      // 3 and allocations 1.
      if (from >= 0 && (to < 0 || g.prefix.size() > lengths[field])) {
        to = from;
        lengths[field] = g.prefix.size();
      }
    };
    take(g.maxRatio, merged.maxRatio, 0);
    take(g.maxScaling, merged.maxScaling, 1);
    const double peerBefore = merged.maxPeerRatio;
    take(g.maxPeerRatio, merged.maxPeerRatio, 2);
    if (merged.maxPeerRatio != peerBefore || (g.maxPeerRatio >= 0 && merged.peer.empty()))
      merged.peer = g.peer;
    take(g.maxAllocations, merged.maxAllocations, 3);
  }
  if (any) merged.prefix = label;
  return merged;
}

// Splits "a/b/c" at its slashes.
std::vector<std::string> Split(const std::string& name) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  for (;;) {
    std::string::size_type slash = name.find('/', start);
    // At the last part slash is npos, and the huge count that results is cut to the end of the
    // string by substr. The result has at least one part even for an empty name, so callers may
    // use back().
    parts.push_back(name.substr(start, slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return parts;
}

// The position of the first goal set whose prefix starts label; after all of them when none.
int GoalRank(const std::string& label) {
  // This takes the first match in the order of setting, unlike GoalFor, which prefers the longest.
  // With "a" set before "a/b", label "a/b/c" ranks with "a".
  for (std::size_t i = 0; i < Goals().size(); ++i)
    if (label.compare(0, Goals()[i].prefix.size(), Goals()[i].prefix) == 0)
      return static_cast<int>(i);
  return static_cast<int>(Goals().size());
}

const char* Verdict(bool met) {
  return met ? "met" : "MISSED";
}

}  // namespace

double BenchRatioReporter::CounterOf(const Measure& m, const char* name) {
  auto found = m.counters.find(name);
  // A counter that was not reported reads as 0, so a table cannot tell it from a measured zero.
  return found == m.counters.end() ? 0 : found->second;
}

void BenchRatioReporter::SetGoal(const std::string& prefix, double maxRatio, double maxScaling) {
  Goal& g = GoalNamed(prefix);
  // Both figures are overwritten on every call. A 0 here switches the check off, whereas 0 as an
  // allocation goal is a real limit.
  g.maxRatio = maxRatio;
  g.maxScaling = maxScaling;
}

void BenchRatioReporter::SetPeerGoal(const std::string& prefix, double maxRatio,
                                     const std::string& peer) {
  Goal& g = GoalNamed(prefix);
  g.maxPeerRatio = maxRatio;
  g.peer = peer;
}

void BenchRatioReporter::SetAllocationGoal(const std::string& prefix, double maxAllocations) {
  GoalNamed(prefix).maxAllocations = maxAllocations;
}

void BenchRatioReporter::NotePeerMissing(const std::string& why) {
  PeerMissing() = why;
}

void BenchRatioReporter::AddTable(int (*print)(std::FILE* out)) {
  Tables().push_back(print);
}

// Takes a copy because it sorts: PrintPeers needs the caller's times left in the order they ran.
// An empty list gives 0, which callers treat as no measurement. For {3, 1, 2, 10} the two middle
// values 2 and 3 give 2.5.
double BenchRatioReporter::Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

void BenchRatioReporter::ReportRuns(const std::vector<Run>& runs) {
  // With repetitions the console shows one line per benchmark, the median; the tables below fold
  // the repetitions themselves.
  std::vector<Run> shown;
  for (const Run& run : runs) {
    if (run.repetitions <= 1 || run.error_occurred ||
        (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median"))
      shown.push_back(run);
  }
  ConsoleReporter::ReportRuns(shown);
  for (const Run& run : runs) {
    // Aggregates are left out because the repetitions are folded here again, and a run without
    // iterations would divide by zero below.
    if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
    // This is the name as registered, without the suffixes the library adds for settings such as
    // repetitions, so the size and role stay the last two parts.
    const std::string name = run.run_name.function_name;
    std::map<std::string, double> counters;
    for (const auto& c : run.counters) counters[c.first] = c.second.value;

    const std::vector<std::string> parts = Split(name);
    const auto elems = run.counters.find("elems");
    const std::string& role = parts.back();
    // An element count above zero is required because it divides the time below. A run that fails
    // any of these tests is kept as a figure with its time per iteration.
    const bool paired = parts.size() >= 3 && (role == "lib" || role == "base" || role == "peer") &&
                        elems != run.counters.end() && elems->second.value > 0;
    if (!paired) {
      if (!_figures.count(name)) _figureOrder.push_back(name);
      counters["ns/iteration"] =
          run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations);
      _figures[name] = counters;
      continue;
    }
    std::string label = parts[0];
    // Joins all but the last two parts: "a/b/1000/lib" gives label "a/b", size 1000 and role
    // "lib".
    for (std::size_t i = 1; i + 2 < parts.size(); ++i) label += "/" + parts[i];
    const long size = std::strtol(parts[parts.size() - 2].c_str(), nullptr, 10);
    if (std::find(_order.begin(), _order.end(), label) == _order.end()) _order.push_back(label);
    Measure& m = (role == "lib" ? _lib : role == "base" ? _base : _peer)[Key{label, size}];
    // The accumulated time is in seconds over all iterations. For example, 0.1 s for 100
    // iterations of 1000 elements is 1000 ns per element.
    m.nsPerElement.push_back(run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations) /
                             elems->second.value);
    m.counters = counters;
    // Counters beyond the element count (events per change, for instance) go to the figures.
    counters.erase("elems");
    counters.erase("t/elem");
    counters.erase("calls/elem");
    counters.erase("allocs/elem");
    if (!counters.empty()) {
      if (!_figures.count(name)) _figureOrder.push_back(name);
      // Repetitions overwrite each other, so the last one's counters are printed, while the name
      // is listed once.
      _figures[name] = counters;
    }
  }
}

void BenchRatioReporter::PrintRatios(std::FILE* out) {
  std::fprintf(out,
               "\nTime per element against the baseline (same run, real time, median of the "
               "repetitions;\nlib: the road under test, base: the least work the same job takes "
               "on the host's interfaces)\n");
  std::fprintf(out, "%-34s %9s %11s %11s %7s %6s %-7s %19s %-7s %21s\n", "", "", "", "", "", "",
               "", "heap allocs/el", "", "calls/el on objects");
  std::fprintf(out, "%-34s %9s %11s %11s %7s %6s %-7s %8s %8s %5s %-7s %10s %10s\n", "case",
               "size", "lib ns/el", "base ns/el", "ratio", "goal", "", "lib", "base", "goal", "",
               "lib", "base");
  for (const std::string& label : _order) {
    const Goal goal = GoalFor(label);
    // The map is sorted by label and then size, so the rows of a case come out with sizes
    // ascending. A baseline without a library run gets no row.
    for (const auto& entry : _lib) {
      if (entry.first.label != label) continue;
      const double lib = Median(entry.second.nsPerElement);
      auto base = _base.find(entry.first);
      const double b = base == _base.end() ? 0 : Median(base->second.nsPerElement);
      const double ratio = b > 0 ? lib / b : 0;
      char ratioText[16] = "-";
      char goalText[16] = "-";
      const char* verdict = "";
      if (b > 0) std::snprintf(ratioText, sizeof ratioText, "%.2f", ratio);
      if (goal.maxRatio > 0) {
        std::snprintf(goalText, sizeof goalText, "%.1fx", goal.maxRatio);
        // With a ratio goal set, a missing baseline counts as a miss, so a case cannot pass
        // unmeasured.
        const bool met = b > 0 && ratio <= goal.maxRatio;
        if (!met) ++_missedRatios;
        verdict = b > 0 ? Verdict(met) : "no base";
      }
      const double libAllocs = CounterOf(entry.second, "allocs/elem");
      char allocGoal[16] = "-";
      const char* allocVerdict = "";
      if (goal.maxAllocations >= 0) {
        std::snprintf(allocGoal, sizeof allocGoal, "%.2g", goal.maxAllocations);
        // The small allowance absorbs rounding in the division. It still catches rare allocations:
        // one in 100 million elements is 1e-8, which misses a goal of 0.
        const bool met = libAllocs <= goal.maxAllocations + 1e-9;
        if (!met) ++_missedAllocations;
        allocVerdict = Verdict(met);
      }
      char baseText[16] = "-", baseAllocs[16] = "-", baseCalls[16] = "-";
      if (base != _base.end()) {
        std::snprintf(baseText, sizeof baseText, "%.2f", b);
        std::snprintf(baseAllocs, sizeof baseAllocs, "%.3f", CounterOf(base->second, "allocs/elem"));
        std::snprintf(baseCalls, sizeof baseCalls, "%.2f", CounterOf(base->second, "calls/elem"));
      }
      std::fprintf(out, "%-34s %9ld %11.2f %11s %7s %6s %-7s %8.3f %8s %5s %-7s %10.2f %10s\n",
                   label.c_str(), entry.first.size, lib, baseText, ratioText, goalText, verdict,
                   libAllocs, baseAllocs, allocGoal, allocVerdict,
                   CounterOf(entry.second, "calls/elem"), baseCalls);
    }
  }
}

void BenchRatioReporter::PrintPeers(std::FILE* out) {
  bool header = false;
  for (const std::string& label : _order) {
    const Goal goal = GoalFor(label);
    // Here only a negative figure means that no goal was set.
    if (goal.maxPeerRatio < 0) continue;
    if (!header) {
      std::fprintf(out,
                   "\nTime per decision against the peer, the same decision made by another "
                   "toolkit in the same run\n(lib/peer: min, median and max over the "
                   "repetitions, paired in the order they ran)\n");
      std::fprintf(out, "%-34s %9s %11s %11s %21s %6s %-7s  %s\n", "case", "size", "lib ns/el",
                   "peer ns/el", "lib/peer min/med/max", "goal", "", "peer");
      header = true;
    }
    for (const auto& entry : _lib) {
      if (entry.first.label != label) continue;
      const double lib = Median(entry.second.nsPerElement);
      auto peer = _peer.find(entry.first);
      char goalText[16];
      std::snprintf(goalText, sizeof goalText, "%.1fx", goal.maxPeerRatio);
      // Failed runs were dropped in ReportRuns, so a peer that was skipped has no entry here.
      if (peer == _peer.end()) {
        if (PeerMissing().empty()) ++_missedPeerRatios;  // built in, yet not measured
        std::fprintf(out, "%-34s %9ld %11.2f %11s %21s %6s %-7s  %s\n", label.c_str(),
                     entry.first.size, lib, "-", "-", goalText, "no peer",
                     PeerMissing().empty() ? goal.peer.c_str() : PeerMissing().c_str());
        continue;
      }
      const std::vector<double>& l = entry.second.nsPerElement;
      const std::vector<double>& p = peer->second.nsPerElement;
      std::vector<double> ratios;
      // Pairs the i-th library time with the i-th peer time and stops at the shorter list, so a
      // lost repetition does not read out of range.
      for (std::size_t i = 0; i < l.size() && i < p.size(); ++i)
        if (p[i] > 0) ratios.push_back(l[i] / p[i]);
      std::sort(ratios.begin(), ratios.end());
      const double pm = Median(p);
      const double ratio = pm > 0 ? lib / pm : 0;
      // The verdict uses the ratio of the medians, not the median ratio printed beside it. Library
      // times {1, 2, 9} against peer times {1, 4, 3} show a middle ratio of 1.00, but are judged
      // on 2 / 3, about 0.67.
      const bool met = pm > 0 && ratio <= goal.maxPeerRatio;
      if (!met) ++_missedPeerRatios;
      char spread[40] = "-";
      if (!ratios.empty())
        std::snprintf(spread, sizeof spread, "%.2f / %.2f / %.2f", ratios.front(),
                      Median(ratios), ratios.back());
      std::fprintf(out, "%-34s %9ld %11.2f %11.2f %21s %6s %-7s  %s\n", label.c_str(),
                   entry.first.size, lib, pm, spread, goalText, Verdict(met), goal.peer.c_str());
    }
  }
  // When no case printed a row that could carry the reason, it is printed once by itself.
  if (!header && !PeerMissing().empty()) std::fprintf(out, "\n%s\n", PeerMissing().c_str());
}

void BenchRatioReporter::PrintScaling(std::FILE* out) {
  bool header = false;
  for (const std::string& label : _order) {
    const Goal goal = GoalFor(label);
    if (goal.maxScaling <= 0) continue;
    // Per role: the smallest size, the one below the largest, and the largest.
    std::vector<std::pair<long, const Measure*>> sizes[2];
    // Map order puts the sizes in ascending order, so front and back are the smallest and largest.
    // The stored pointers stay valid because nothing is added to the maps while printing.
    for (int role = 0; role < 2; ++role)
      for (const auto& entry : role == 0 ? _lib : _base)
        if (entry.first.label == label) sizes[role].emplace_back(entry.first.size, &entry.second);
    // Growth needs two library sizes; this also keeps the size() - 2 below from wrapping around.
    if (sizes[0].size() < 2) continue;
    if (!header) {
      std::fprintf(out,
                   "\nTime per element at the largest size against the smallest; lib/base: the "
                   "growth the code\nunder test adds to the baseline's own, which the memory "
                   "hierarchy sets, and what the goal\nbounds; last step: the library's growth "
                   "between the two largest sizes\n");
      std::fprintf(out, "%-34s %17s %8s %8s %9s %6s %-7s %10s  %s\n", "case", "sizes", "lib",
                   "base", "lib/base", "goal", "", "last step", "lib calls/el");
      header = true;
    }
    // Returns 0 when there are too few sizes to compare, and the floor of 1e-12 prevents a
    // division by zero.
    auto growth = [](const std::vector<std::pair<long, const Measure*>>& v, std::size_t from) {
      return v.size() < 2 ? 0.0
                          : Median(v.back().second->nsPerElement) /
                                std::max(1e-12, Median(v[from].second->nsPerElement));
    };
    const double libScale = growth(sizes[0], 0);
    const double baseScale = growth(sizes[1], 0);
    // With just two sizes this equals the overall library growth.
    const double lastStep = growth(sizes[0], sizes[0].size() - 2);
    // If the library goes from 10 to 30 ns (3x) and the baseline from 5 to 10 ns (2x), the growth
    // judged is 1.5x. Without a baseline growth, the library's whole growth is judged.
    const double ownGrowth = baseScale > 0 ? libScale / baseScale : libScale;
    const bool met = ownGrowth <= goal.maxScaling;
    if (!met) ++_missedScalings;
    char range[40];
    std::snprintf(range, sizeof range, "%ld..%ld", sizes[0].front().first, sizes[0].back().first);
    std::fprintf(out, "%-34s %17s %7.2fx %7.2fx %8.2fx %5.1fx %-7s %9.2fx  %.2f -> %.2f\n",
                 label.c_str(), range, libScale, baseScale, ownGrowth, goal.maxScaling,
                 Verdict(met), lastStep, CounterOf(*sizes[0].front().second, "calls/elem"),
                 CounterOf(*sizes[0].back().second, "calls/elem"));
  }
}

void BenchRatioReporter::PrintCounters(std::FILE* out) {
  if (_figureOrder.empty()) return;
  std::fprintf(out, "\nReported figures\n");
  for (const std::string& name : _figureOrder) {
    std::fprintf(out, "%-34s", name.c_str());
    for (const auto& c : _figures[name]) {
      const double v = c.second;
      // Two decimals would show 0.004 as 0.00, so small nonzero values, and very large ones,
      // switch to four significant digits. Negative values take this branch too.
      if (v != 0 && (v >= 1e6 || v < 0.01))
        std::fprintf(out, "  %s=%.4g", c.first.c_str(), v);
      else
        std::fprintf(out, "  %s=%.2f", c.first.c_str(), v);
    }
    std::fprintf(out, "\n");
  }
}

void BenchRatioReporter::Finalize() {
  ConsoleReporter::Finalize();
  // Cases in the order their goals were set (the order of registration), whatever order the
  // repetitions ran in; variants of a case by name.
  std::stable_sort(_order.begin(), _order.end(), [](const std::string& a, const std::string& b) {
    // Labels that no goal matches share the highest rank and so come last, sorted by name.
    const int ra = GoalRank(a), rb = GoalRank(b);
    return ra != rb ? ra < rb : a < b;
  });
  std::sort(_figureOrder.begin(), _figureOrder.end());
  std::FILE* out = stdout;
  std::fflush(out);
  // The print calls below add to these counts, so the reset must come before them and the sum
  // after.
  _missedRatios = _missedScalings = _missedPeerRatios = _missedAllocations = _missedOthers = 0;
  PrintRatios(out);
  PrintPeers(out);
  PrintScaling(out);
  PrintCounters(out);
  // Extra tables run last, and the number each returns is added to the total, so a miss there also
  // prevents the line saying that every goal was met.
  for (int (*print)(std::FILE*) : Tables()) _missedOthers += print(out);
  if (_missedRatios + _missedScalings + _missedPeerRatios + _missedAllocations + _missedOthers ==
      0) {
    std::fprintf(out, "\nEvery goal was met.\n");
  } else {
    std::fprintf(out,
                 "\nMissed: %d baseline ratio goal(s), %d peer ratio goal(s), %d allocation "
                 "goal(s), %d scaling goal(s), %d goal(s) of the tables of their own.\n",
                 _missedRatios, _missedPeerRatios, _missedAllocations, _missedScalings,
                 _missedOthers);
  }
  std::fflush(out);
}
