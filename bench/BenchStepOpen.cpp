// Opening a STEP file against Open CASCADE on the same file, in one run: generated assemblies
// (VORStepAssemblyGenerator: a tree two levels deep, 100 children an assembly) of 10^4 placed
// parts, and 10^5 with VOR_BENCH_STEP_LARGE=1, each with 50 and with 1,000 distinct part products.
// Every measure runs in a child process of its own (BenchStepOpenChild), which gives its peak
// resident memory and makes each first open a real one. The definitions:
//
// - First open. lib: VORStepImport::Import, no cache, no worker: the importer's read (its own
//   index of the file's bytes and Open CASCADE's transfer of the parts' closures, in this
//   process; the worker road's in processes of its own), the meshes of the parts and the host
//   objects. peer: STEPCAFControl_Reader
//   ReadFile + Transfer into an XCAF document with names and colours, which gives no meshes.
//   Goals, at 10^5 parts: at most 0.2 times the peer with 50 products (where XCAF's read grows with
//   the square of a product's uses), at most the peer with 1,000; the lib's time at most 11 times
//   from 10^4 to 10^5 parts for each.
// - Meshing + glTF, the work from a read model to a .glb of the same content (the parts'
//   triangles at a deflection of 0.001 of the largest part's diagonal, one node per placed part,
//   metres, Y up). lib: the import from its "meshing" phase to the start of "loading" (the mesher,
//   the triangles taken out of Open CASCADE, and the writing of its product file, which also holds
//   the structure: an overestimate), plus WriteGlbBytes. peer: the same deflection from the
//   document's parts, BRepMesh_IncrementalMesh over its free shapes (in parallel, as the importer's
//   mesher), RWGltf_CafWriter writing a binary .glb with a primitive per part (merged faces) to a
//   temporary file. Goal: at most the peer. The whole road from the file to a .glb on each side is
//   printed beside it.
// - Second open: Import with the cache on, in a cache folder made for the run, after one first
//   import with the cache on that filled it (measured once, in its own child); second/first at
//   most 0.1.
// - Peak resident memory (VmHWM) of each child when its open is done and at its end, printed.
//
// The figures go to a table of their own (BenchRatioReporter::AddTable); Google Benchmark's lines
// show each road's open.

#include "BenchCases.h"

#ifndef VOR_BENCH_WITH_STEP
void RegisterStepOpenBenchmarks() {}
void ReleaseStepOpenBenchmarks() {}
#else

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "BenchRatioReporter.h"
#include "BenchStepOpenChild.h"
#include "VORStepAssemblyGenerator.h"

namespace {

using Figures = std::map<std::string, double>;

const long kProducts[] = {50, 1000};

// At 10^6 parts (VOR_BENCH_STEP_HUGE=1, with 10^5 too) only the importer's roads with 50 part
// products run: XCAF's read of that file takes more than ten minutes and 4 GB.
const long kHuge = 1000000;

// 10^4 placed parts; 10^5 too with VOR_BENCH_STEP_LARGE=1: Open CASCADE's read of that takes
// half a minute and more, beyond the suite's two minutes.
const std::vector<long>& Sizes() {
  static const std::vector<long> sizes = [] {
    std::vector<long> s = {10000};
    const char* large = std::getenv("VOR_BENCH_STEP_LARGE");
    const char* huge = std::getenv("VOR_BENCH_STEP_HUGE");
    if ((large && std::string(large) == "1") || (huge && std::string(huge) == "1"))
      s.push_back(100000);
    if (huge && std::string(huge) == "1") s.push_back(kHuge);
    return s;
  }();
  return sizes;
}

struct File {
  std::string path;
  long components = 0;  // what both roads must find in it
};

std::map<std::pair<long, long>, File>& Files() {
  static std::map<std::pair<long, long>, File> files;
  return files;
}

// The file of parts placed parts of products part products, written once.
const File& FileOf(long parts, long products) {
  File& file = Files()[{parts, products}];
  if (!file.path.empty()) return file;
  VORStepAssemblyGenerator::Options options;
  options.parts = parts;
  options.products = products;
  options.depth = 2;
  options.perAssembly = 100;
  const std::string path = "/tmp/vor-bench-open-" + std::to_string(getpid()) + "-" +
                           std::to_string(parts) + "-" + std::to_string(products) + ".step";
  VORStepAssemblyGenerator::Summary summary;
  std::string error;
  if (FAILED(VORStepAssemblyGenerator(options).Write(path.c_str(), &summary, &error))) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return file;
  }
  file.path = path;
  file.components = static_cast<long>(summary.components);
  return file;
}

// A folder for the run's caches, each second open's in a new folder under it.
const std::string& CacheRoot() {
  static std::string root;
  if (root.empty()) {
    std::string pattern = "/tmp/vor-bench-cache-XXXXXX";
    if (mkdtemp(&pattern[0])) root = pattern;
  }
  return root;
}

// The figures of each road's children, one set a repetition, by (road, products, parts).
struct Key {
  std::string road;
  long products;
  long parts;
  bool operator<(const Key& o) const {
    if (road != o.road) return road < o.road;
    return products != o.products ? products < o.products : parts < o.parts;
  }
};

std::map<Key, std::vector<Figures> >& Measures() {
  static std::map<Key, std::vector<Figures> > measures;
  return measures;
}

double FigureOf(const Figures& f, const char* key) {
  auto found = f.find(key);
  return found == f.end() ? 0 : found->second;
}

// The median over the repetitions of sum(keys); negative when the road was not measured.
double Median(const std::string& road, long products, long parts,
              std::initializer_list<const char*> keys) {
  auto found = Measures().find(Key{road, products, parts});
  if (found == Measures().end() || found->second.empty()) return -1;
  std::vector<double> values;
  for (const Figures& f : found->second) {
    double sum = 0;
    for (const char* key : keys) sum += FigureOf(f, key);
    values.push_back(sum);
  }
  std::sort(values.begin(), values.end());
  const size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

bool RunChild(benchmark::State& state, const std::string& road, const File& file,
              const std::string& cache, Figures* figures) {
  std::string error;
  if (!BenchStepOpenChild::Run(road, file.path, cache, figures, &error)) {
    state.SkipWithError((road + ": " + error).c_str());
    return false;
  }
  if (FigureOf(*figures, "occurrences") != file.components) {
    state.SkipWithError((road + ": not the placements written").c_str());
    return false;
  }
  return true;
}

// lib or peer: the first open, then meshing and the .glb, in one child.
void RunOpen(benchmark::State& state, const std::string& road, long parts, long products) {
  const File& file = FileOf(parts, products);
  if (file.path.empty()) return state.SkipWithError("no file");
  Figures figures;
  for (auto _ : state) {
    if (!RunChild(state, road, file, "", &figures)) return;
    state.SetIterationTime(FigureOf(figures, "open_s"));
    Measures()[Key{road, products, parts}].push_back(figures);
  }
  state.counters["openPeakMB"] = FigureOf(figures, "open_peak_kb") / 1024;
  state.counters["peakMB"] = FigureOf(figures, "peak_kb") / 1024;
  state.counters["meshGlbS"] = FigureOf(figures, "mesh_s") + FigureOf(figures, "glb_s");
}

// The second open, each repetition in a child of its own, from a cache folder that one first
// open (the warm-up, in its own child, measured once) filled.
void RunSecondOpen(benchmark::State& state, long parts, long products) {
  const File& file = FileOf(parts, products);
  if (file.path.empty() || CacheRoot().empty()) return state.SkipWithError("no file or cache");
  const std::string cache =
      CacheRoot() + "/" + std::to_string(parts) + "-" + std::to_string(products);
  std::vector<Figures>& filled = Measures()[Key{"fill", products, parts}];
  Figures figures;
  if (filled.empty()) {
    if (!RunChild(state, "fill", file, cache, &figures)) return;
    if (FigureOf(figures, "from_cache") != 0)
      return state.SkipWithError("a new cache folder served the first open");
    filled.push_back(figures);
  }
  for (auto _ : state) {
    if (!RunChild(state, "cached", file, cache, &figures)) return;
    if (FigureOf(figures, "from_cache") != 1)
      return state.SkipWithError("the cache did not serve the second open");
    state.SetIterationTime(FigureOf(figures, "open_s"));
    Measures()[Key{"cached", products, parts}].push_back(figures);
  }
  state.counters["firstS"] = FigureOf(filled.front(), "open_s");
  state.counters["peakMB"] = FigureOf(figures, "peak_kb") / 1024;
}

// One line of the table: lib against what stands in the second column; a goal of 0 is none.
int PrintRow(std::FILE* out, const char* what, long products, long parts, double lib, double other,
             double goal, const char* unit) {
  if (lib < 0 && other < 0) return 0;
  char libText[24] = "-", otherText[24] = "-", ratioText[16] = "-", goalText[16] = "-";
  if (lib >= 0) std::snprintf(libText, sizeof libText, "%.3f %s", lib, unit);
  if (other >= 0) std::snprintf(otherText, sizeof otherText, "%.3f %s", other, unit);
  const bool paired = lib >= 0 && other > 0;
  if (paired) std::snprintf(ratioText, sizeof ratioText, "%.3f", lib / other);
  const char* verdict = "";
  int missed = 0;
  if (goal > 0) {
    std::snprintf(goalText, sizeof goalText, "%.1fx", goal);
    const bool met = paired && lib / other <= goal;
    verdict = !paired ? "unmeasured" : met ? "met" : "MISSED";
    missed = met ? 0 : 1;
  }
  std::fprintf(out, "%-26s %8ld %14ld %14s %14s %8s %6s %s\n", what, products, parts, libText,
               otherText, ratioText, goalText, verdict);
  return missed;
}

int PrintTable(std::FILE* out) {
  bool any = false;
  for (const auto& m : Measures()) any = any || !m.second.empty();
  if (!any) return 0;
  std::fprintf(out,
               "\nSTEP opens against Open CASCADE on the same file (each measure in a child "
               "process of its own,\nmedian of the repetitions; see bench/BenchStepOpen.cpp)\n"
               "  first open          lib: Import, no cache (read, transfer, meshes, host "
               "objects); peer: XCAF read;\n"
               "                      the goals are set at 10^5 parts (VOR_BENCH_STEP_LARGE=1)\n"
               "  meshing + glTF      lib: the import's meshing phase + WriteGlbBytes; peer: "
               "BRepMesh + RWGltf_CafWriter\n"
               "  file to .glb        each side's whole road (no goal)\n"
               "  first open, worker  lib: Import through the import worker, as vorhost reads\n"
               "  second open         lib: from the cache; second column: the first open that "
               "filled it\n"
               "  peak RSS            VmHWM of the child when the open is done / at its end; a "
               "child holds %.0f MB\n                      before it opens anything\n",
               std::max(0.0, Median("lib", kProducts[0], Sizes().front(), {"start_kb"})) / 1024);
  std::fprintf(out, "%-26s %8s %14s %14s %14s %8s %6s\n", "case", "products", "parts", "lib",
               "peer", "ratio", "goal");
  int missed = 0;
  for (long products : kProducts)
    for (long parts : Sizes())
      missed +=
          PrintRow(out, "first open", products, parts, Median("lib", products, parts, {"open_s"}),
                   Median("peer", products, parts, {"open_s"}),
                   parts >= 100000 ? (products == 50 ? 0.2 : 1.0) : 0, "s");
  for (long products : kProducts)
    for (long parts : Sizes())
      PrintRow(out, "first open, worker", products, parts,
               Median("worker", products, parts, {"open_s"}),
               Median("peer", products, parts, {"open_s"}), 0, "s");
  for (long products : kProducts) {
    const long small = Sizes().front(), large = Sizes().size() > 1 ? Sizes()[1] : small;
    if (small == large) continue;
    const double lib0 = Median("lib", products, small, {"open_s"});
    const double lib1 = Median("lib", products, large, {"open_s"});
    const double peer0 = Median("peer", products, small, {"open_s"});
    const double peer1 = Median("peer", products, large, {"open_s"});
    if (lib0 <= 0 || lib1 < 0) continue;
    char peerText[24] = "-";
    if (peer0 > 0 && peer1 >= 0) std::snprintf(peerText, sizeof peerText, "%.2fx", peer1 / peer0);
    const double growth = lib1 / lib0;
    const bool met = growth <= 11.0;
    if (!met) ++missed;
    char libText[24];
    std::snprintf(libText, sizeof libText, "%.2fx", growth);
    char range[40];
    std::snprintf(range, sizeof range, "%ld->%ld", small, large);
    std::fprintf(out, "%-26s %8ld %14s %14s %14s %8s %6s %s\n", "first open growth", products,
                 range, libText, peerText, "-", "11.0x", met ? "met" : "MISSED");
  }
  for (long products : kProducts)
    for (long parts : Sizes())
      missed += PrintRow(out, "meshing + glTF", products, parts,
                         Median("lib", products, parts, {"mesh_s", "glb_s"}),
                         Median("peer", products, parts, {"mesh_s", "glb_s"}), 1.0, "s");
  for (long products : kProducts)
    for (long parts : Sizes())
      PrintRow(out, "file to .glb", products, parts,
               Median("lib", products, parts, {"open_s", "glb_s"}),
               Median("peer", products, parts, {"open_s", "mesh_s", "glb_s"}), 0, "s");
  for (long products : kProducts)
    for (long parts : Sizes())
      missed += PrintRow(out, "second open / first", products, parts,
                         Median("cached", products, parts, {"open_s"}),
                         Median("fill", products, parts, {"open_s"}), 0.1, "s");
  const double mb = 1.0 / 1024;
  auto megabytes = [mb](double kb) { return kb < 0 ? kb : kb * mb; };
  for (long products : kProducts)
    for (long parts : Sizes()) {
      PrintRow(out, "peak RSS, first open", products, parts,
               megabytes(Median("lib", products, parts, {"open_peak_kb"})),
               megabytes(Median("peer", products, parts, {"open_peak_kb"})), 0, "MB");
      PrintRow(out, "peak RSS, to .glb", products, parts,
               megabytes(Median("lib", products, parts, {"peak_kb"})),
               megabytes(Median("peer", products, parts, {"peak_kb"})), 0, "MB");
      PrintRow(out, "peak RSS, host / worker", products, parts,
               megabytes(Median("worker", products, parts, {"open_peak_kb"})),
               megabytes(Median("worker", products, parts, {"worker_peak_kb"})), 0, "MB");
      PrintRow(out, "peak RSS, second / first", products, parts,
               megabytes(Median("cached", products, parts, {"peak_kb"})),
               megabytes(Median("fill", products, parts, {"peak_kb"})), 0, "MB");
    }
  return missed;
}

}  // namespace

void ReleaseStepOpenBenchmarks() {
  for (const auto& file : Files()) std::remove(file.second.path.c_str());
  Files().clear();
  if (!CacheRoot().empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(CacheRoot(), ignored);
  }
}

void RegisterStepOpenBenchmarks() {
  BenchRatioReporter::AddTable(&PrintTable);
  for (long parts : Sizes())
    for (long products : kProducts) {
      if (parts >= kHuge && products != kProducts[0]) continue;
      const std::string name =
          "StepOpen/Products" + std::to_string(products) + "/" + std::to_string(parts) + "/";
      // Seconds a measure: one iteration a repetition, three repetitions at 10^4 and one at 10^5
      // whatever --benchmark_repetitions says.
      const int repetitions = parts >= 100000 ? 1 : 3;
      for (const char* road : {"lib", "peer", "worker"})
        if (parts < kHuge || std::string(road) == "worker")
          benchmark::RegisterBenchmark(
            (name + road).c_str(),
            [road, parts, products](benchmark::State& s) { RunOpen(s, road, parts, products); })
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(repetitions);
      benchmark::RegisterBenchmark(
          ("StepSecondOpen/Products" + std::to_string(products) + "/" + std::to_string(parts) +
           "/lib")
              .c_str(),
          [parts, products](benchmark::State& s) { RunSecondOpen(s, parts, products); })
          ->UseManualTime()
          ->Iterations(1)
          ->Repetitions(repetitions);
    }
}

#endif
