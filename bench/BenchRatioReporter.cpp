#include "BenchRatioReporter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

struct Goal {
  std::string prefix;
  double maxRatio;
  double maxScaling;
};

std::vector<Goal>& Goals() {
  static std::vector<Goal> goals;
  return goals;
}

const Goal* GoalFor(const std::string& label) {
  const Goal* best = nullptr;
  for (const Goal& g : Goals()) {
    if (label.compare(0, g.prefix.size(), g.prefix) == 0 &&
        (!best || g.prefix.size() > best->prefix.size()))
      best = &g;
  }
  return best;
}

// Splits "a/b/c" at its slashes.
std::vector<std::string> Split(const std::string& name) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  for (;;) {
    std::string::size_type slash = name.find('/', start);
    parts.push_back(name.substr(start, slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return parts;
}

// The position of the goal that applies to label among the goals set; after all of them when none.
int GoalRank(const std::string& label) {
  const Goal* goal = GoalFor(label);
  return goal ? static_cast<int>(goal - Goals().data()) : static_cast<int>(Goals().size());
}

const char* Verdict(bool met) {
  return met ? "met" : "MISSED";
}

}  // namespace

double BenchRatioReporter::CounterOf(const Measure& m, const char* name) {
  auto found = m.counters.find(name);
  return found == m.counters.end() ? 0 : found->second;
}

void BenchRatioReporter::SetGoal(const std::string& prefix, double maxRatio, double maxScaling) {
  Goals().push_back(Goal{prefix, maxRatio, maxScaling});
}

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
    if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
    const std::string name = run.run_name.function_name;
    std::map<std::string, double> counters;
    for (const auto& c : run.counters) counters[c.first] = c.second.value;

    const std::vector<std::string> parts = Split(name);
    const auto elems = run.counters.find("elems");
    const bool paired = parts.size() >= 3 && (parts.back() == "lib" || parts.back() == "base") &&
                        elems != run.counters.end() && elems->second.value > 0;
    if (!paired) {
      if (!_figures.count(name)) _figureOrder.push_back(name);
      counters["ns/iteration"] =
          run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations);
      _figures[name] = counters;
      continue;
    }
    std::string label = parts[0];
    for (std::size_t i = 1; i + 2 < parts.size(); ++i) label += "/" + parts[i];
    const long size = std::strtol(parts[parts.size() - 2].c_str(), nullptr, 10);
    if (std::find(_order.begin(), _order.end(), label) == _order.end()) _order.push_back(label);
    Measure& m = (parts.back() == "lib" ? _lib : _base)[Key{label, size}];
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
      _figures[name] = counters;
    }
  }
}

void BenchRatioReporter::PrintRatios(std::FILE* out) {
  std::fprintf(out,
               "\nTime per element against the baseline (same run, real time, median of the "
               "repetitions;\nlib: the road under test, base: the same job written directly on "
               "the host's objects)\n");
  std::fprintf(out, "%-34s %9s %11s %11s %7s %6s %-7s %21s %21s\n", "", "", "", "", "", "", "",
               "calls/el on objects", "heap allocs/el");
  std::fprintf(out, "%-34s %9s %11s %11s %7s %6s %-7s %10s %10s %10s %10s\n", "case", "size",
               "lib ns/el", "base ns/el", "ratio", "goal", "", "lib", "base", "lib", "base");
  for (const std::string& label : _order) {
    const Goal* goal = GoalFor(label);
    for (const auto& entry : _lib) {
      if (entry.first.label != label) continue;
      const double lib = Median(entry.second.nsPerElement);
      auto base = _base.find(entry.first);
      if (base == _base.end()) {
        std::fprintf(out, "%-34s %9ld %11.2f %11s\n", label.c_str(), entry.first.size, lib, "-");
        continue;
      }
      const double b = Median(base->second.nsPerElement);
      const double ratio = b > 0 ? lib / b : 0;
      char goalText[16] = "-";
      const char* verdict = "";
      if (goal && goal->maxRatio > 0) {
        const bool met = ratio <= goal->maxRatio;
        if (!met) ++_missedRatios;
        std::snprintf(goalText, sizeof goalText, "%.1fx", goal->maxRatio);
        verdict = Verdict(met);
      }
      std::fprintf(out, "%-34s %9ld %11.2f %11.2f %7.2f %6s %-7s %10.2f %10.2f %10.3f %10.3f\n",
                   label.c_str(), entry.first.size, lib, b, ratio, goalText, verdict,
                   CounterOf(entry.second, "calls/elem"), CounterOf(base->second, "calls/elem"),
                   CounterOf(entry.second, "allocs/elem"), CounterOf(base->second, "allocs/elem"));
    }
  }
}

void BenchRatioReporter::PrintScaling(std::FILE* out) {
  bool header = false;
  for (const std::string& label : _order) {
    const Goal* goal = GoalFor(label);
    if (!goal || goal->maxScaling <= 0) continue;
    // Per role: the smallest size, the one below the largest, and the largest.
    std::vector<std::pair<long, const Measure*>> sizes[2];
    for (int role = 0; role < 2; ++role)
      for (const auto& entry : role == 0 ? _lib : _base)
        if (entry.first.label == label) sizes[role].emplace_back(entry.first.size, &entry.second);
    if (sizes[0].size() < 2) continue;
    if (!header) {
      std::fprintf(out,
                   "\nTime per element at the largest size against the smallest; lib/base: the "
                   "growth the code\nunder test adds to the baseline's own, which the memory "
                   "hierarchy sets; last step: the\nlibrary's growth between the two largest "
                   "sizes, both beyond the caches\n");
      std::fprintf(out, "%-34s %17s %8s %8s %9s %6s %-7s %10s  %s\n", "case", "sizes", "lib",
                   "base", "lib/base", "goal", "", "last step", "lib calls/el");
      header = true;
    }
    auto growth = [](const std::vector<std::pair<long, const Measure*>>& v, std::size_t from) {
      return v.size() < 2 ? 0.0
                          : Median(v.back().second->nsPerElement) /
                                std::max(1e-12, Median(v[from].second->nsPerElement));
    };
    const double libScale = growth(sizes[0], 0);
    const double baseScale = growth(sizes[1], 0);
    const double lastStep = growth(sizes[0], sizes[0].size() - 2);
    const double ownGrowth = baseScale > 0 ? libScale / baseScale : 0;
    const bool met = libScale <= goal->maxScaling;
    if (!met) {
      ++_missedScalings;
      // The baseline does the same work per element: when it grows as much, the growth comes
      // from the working set leaving the caches, not from the code under test.
      if (baseScale > 0 && ownGrowth <= goal->maxScaling) ++_missedScalingsAsBaseline;
    }
    char range[40];
    std::snprintf(range, sizeof range, "%ld..%ld", sizes[0].front().first, sizes[0].back().first);
    std::fprintf(out, "%-34s %17s %7.2fx %7.2fx %8.2fx %5.1fx %-7s %9.2fx  %.2f -> %.2f\n",
                 label.c_str(), range, libScale, baseScale, ownGrowth, goal->maxScaling,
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
    const int ra = GoalRank(a), rb = GoalRank(b);
    return ra != rb ? ra < rb : a < b;
  });
  std::sort(_figureOrder.begin(), _figureOrder.end());
  std::FILE* out = stdout;
  std::fflush(out);
  _missedRatios = _missedScalings = _missedScalingsAsBaseline = 0;
  PrintRatios(out);
  PrintScaling(out);
  PrintCounters(out);
  if (_missedRatios + _missedScalings == 0) {
    std::fprintf(out, "\nEvery measured goal was met.\n");
  } else {
    std::fprintf(out,
                 "\nMissed: %d ratio goal(s), %d scaling goal(s); %d of those scalings grow no "
                 "more than\ntheir baseline's (lib/base within the goal): the caches, not the "
                 "code under test.\n",
                 _missedRatios, _missedScalings, _missedScalingsAsBaseline);
  }
  std::fflush(out);
}
