// STEP imports of generated assemblies of 10^3, 10^4 (and 10^5) occurrences: the importer's own
// cost per occurrence (XCAF walk, host objects, names; "lib") beside Open CASCADE's read of the
// same file into an XCAF document ("base"), goal at most half of it. Then every occurrence's tree
// row selected and handed over by the command base ("lib") beside the least work the hand-over
// takes ("base"), linear: per path at the largest size at most 1.3 times per path at 10^3.

#include "BenchCases.h"

#ifndef VOR_BENCH_WITH_STEP
void RegisterStepImportBenchmarks() {}
void ReleaseStepImportBenchmarks() {}
#else

#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>

#include "BenchPerElement.h"
#include "BenchRatioReporter.h"
#include "VORCSO.h"
#include "VORCommandDeletion.h"
#include "VORFrmEditor.h"
#include "VORHostInput.h"
#include "VORImmCmdBase.h"
#include "VORListPtrVORBaseUnknown.h"
#include "VORListPtrVORPathElement.h"
#include "VORPathElement.h"
#include "VORStepAssemblyWriter.h"
#include "VORStepImport.h"

namespace {

// 10^3 and 10^4 occurrences; 10^5 too with VOR_BENCH_STEP_LARGE=1 in the environment: Open
// CASCADE reads that file in about half a minute, which the suite's minute cannot hold.
const std::vector<long>& Sizes() {
  static const std::vector<long> sizes = [] {
    std::vector<long> s = {1000, 10000};
    const char* large = std::getenv("VOR_BENCH_STEP_LARGE");
    if (large && std::string(large) == "1") s.push_back(100000);
    return s;
  }();
  return sizes;
}

std::map<long, std::string>& Files() {
  static std::map<long, std::string> files;
  return files;
}

std::map<long, VORStepImport*>& Imports() {
  static std::map<long, VORStepImport*> imports;
  return imports;
}

// A root that places n/1000 sections, each an assembly of its own that places 111 groups, each
// a group of its own that places 8 parts, each part used about 90 times: n occurrences
// (component labels), n + 1 tree rows. Open CASCADE's read grows with the square of the uses of
// one product and of the occurrences of one assembly (for each placement,
// STEPConstruct_Assembly::CheckSRRReversesNAUO walks everything that shares the placed product's
// representation), so both stay bounded here: else the read of 10^5 would be measured, not the
// import. Written once per size.
const std::string& FileOf(long n) {
  auto known = Files().find(n);
  if (known != Files().end()) return known->second;
  std::string path = "/tmp/vor-bench-step-" + std::to_string(getpid()) + "-" + std::to_string(n) +
                     ".step";
  VORStepAssemblyWriter writer;
  std::vector<int> parts;
  for (long p = 0; p < n / 100; ++p)
    parts.push_back(writer.AddPart(("Part" + std::to_string(p)).c_str(), 1 + p % 10, 2, 3));
  const int root = writer.AddAssembly("Root");
  long groups = 0;
  for (long s = 0; s < n / 1000; ++s) {
    const std::string sectionName = "Section" + std::to_string(s);
    const int section = writer.AddAssembly(sectionName.c_str());
    for (int g = 0; g < 111; ++g, ++groups) {
      const std::string name = "Group" + std::to_string(groups);
      const int group = writer.AddAssembly(name.c_str());
      for (int k = 0; k < 8; ++k)
        writer.AddOccurrence(group, parts[(groups * 8 + k) % parts.size()],
                             ("P" + std::to_string(k)).c_str(), 10.0 * k, 0, 0);
      writer.AddOccurrence(section, group, (name + "-1").c_str(), 0, 20.0 * g, 0);
    }
    writer.AddOccurrence(root, section, (sectionName + "-1").c_str(), 0, 0, 50.0 * s);
  }
  std::string error;
  if (FAILED(writer.Write(path.c_str(), &error))) {
    std::fprintf(stderr, "%s\n", error.c_str());
    path.clear();
  }
  return Files()[n] = path;
}

// The importer's own time in an import: from "checking" to the next phase, and from "building"
// to the end.
struct ImportClock {
  using Clock = std::chrono::steady_clock;
  Clock::time_point checking, building;
  double checkSeconds = 0;
  bool inCheck = false;
  bool seen = false;
  static void Report(void* context, double, const char* phase) {
    ImportClock* self = static_cast<ImportClock*>(context);
    const std::string name = phase;
    const Clock::time_point now = Clock::now();
    if (self->inCheck && name != "checking") {
      self->checkSeconds += std::chrono::duration<double>(now - self->checking).count();
      self->inCheck = false;
    }
    if (name == "checking" && !self->inCheck) {
      self->inCheck = true;
      self->checking = now;
    }
    if (name == "building" && !self->seen) {
      self->seen = true;
      self->building = now;
    }
  }
  double Own(Clock::time_point end) const {
    return checkSeconds + std::chrono::duration<double>(end - building).count();
  }
};

// The importer's own part of an import: from the end of Open CASCADE's transfer to the import
// (the usages' scan, the XCAF walk, the host objects and names, the document's close).
void RunImport(benchmark::State& state, long n) {
  const std::string& file = FileOf(n);
  if (file.empty()) return state.SkipWithError("no file");
  long occurrences = 0;
  for (auto _ : state) {
    ImportClock clock;
    VORStepImport* import = nullptr;
    std::string error;
    const HRESULT hr =
        VORStepImport::Import(file.c_str(), "B", &import, &error, &ImportClock::Report, &clock);
    const auto end = std::chrono::steady_clock::now();
    if (FAILED(hr) || !clock.seen) return state.SkipWithError(error.c_str());
    const double own = clock.Own(end);
    state.SetIterationTime(own);
    occurrences = import->GetCounts().occurrences;
    delete import;
  }
  if (occurrences != n) return state.SkipWithError("not the occurrences written");
  BenchReportPerElement(state, n, BenchCounts::Now());
}

// Open CASCADE's read of the same file: ReadFile and Transfer into an XCAF document, and its
// close.
void RunRead(benchmark::State& state, long n) {
  const std::string& file = FileOf(n);
  if (file.empty()) return state.SkipWithError("no file");
  Message::DefaultMessenger()->ChangePrinters().Clear();
  Handle(XCAFApp_Application) application = XCAFApp_Application::GetApplication();
  for (auto _ : state) {
    Handle(TDocStd_Document) document;
    application->NewDocument("MDTV-XCAF", document);
    const auto start = std::chrono::steady_clock::now();
    STEPCAFControl_Reader reader;
    reader.SetNameMode(Standard_True);
    reader.SetColorMode(Standard_False);
    reader.SetLayerMode(Standard_False);
    reader.SetPropsMode(Standard_False);
    const bool read = reader.ReadFile(file.c_str()) == IFSelect_RetDone && reader.Transfer(document);
    // The document's end counts on both sides: the import closes and drops its own.
    application->Close(document);
    document.Nullify();
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!read) return state.SkipWithError("Open CASCADE could not read it");
  }
  BenchReportPerElement(state, n, BenchCounts::Now());
}

// The imports the hand-over cases select from, one per size, alive until exit.
VORStepImport* ImportOf(long n) {
  auto known = Imports().find(n);
  if (known != Imports().end()) return known->second;
  VORStepImport* import = nullptr;
  VORStepImport::Import(FileOf(n).c_str(), ("H" + std::to_string(n)).c_str(), &import, nullptr);
  return Imports()[n] = import;
}

// Selects every occurrence's tree row of an import of n occurrences in the editor "bench-step".
bool SelectOccurrences(long n) {
  VORFrmEditor* editor = VORHostInput::FindEditor("bench-step");
  if (!editor) editor = VORHostInput::OpenEditor("bench-step", nullptr);
  VORStepImport* import = ImportOf(n);
  if (!editor || !import) return false;
  VORHostInput::SetCurrentEditor(editor);
  VORCSO* cso = editor->GetCSO();
  if (!cso) return false;
  if (cso->GetSize() == n) return true;
  std::vector<VORStepImport::Row> rows;
  if (FAILED(import->GetRows(&rows, n + 1))) return false;
  std::vector<VORPathElement*> paths;
  for (const VORStepImport::Row& row : rows) {
    if (row.depth == 0) continue;  // the root row: no occurrence
    VORPathElement* path = import->MakePath(row.pathName.c_str());
    if (!path) break;
    paths.push_back(path);
  }
  const bool whole = static_cast<long>(paths.size()) == n;
  if (whole) cso->SetElements(paths.data(), static_cast<int>(paths.size()));
  for (VORPathElement* path : paths) path->Release();  // the selection holds its own
  return whole;
}

class StepHandOverCommand : public VORImmCmdBase {
 public:
  StepHandOverCommand() : VORImmCmdBase(VORString("BenchStepHandOver")) {}
  void HandOver() { OnSelection(nullptr, nullptr, nullptr, nullptr, 0); }
  long objectsSeen = 0;

 protected:
  HRESULT CreatePanel() override { return S_OK; }
  HRESULT RunCommand(VORListPtrVORBaseUnknown* objects) override {
    objectsSeen = objects ? objects->Size() : -1;
    return S_OK;
  }
  HRESULT RunCommandWithPaths(VORListPtrVORPathElement*) override { return S_OK; }
};

void RunHandOver(benchmark::State& state, long n) {
  if (!SelectOccurrences(n)) return state.SkipWithError("no selection");
  StepHandOverCommand* command = new StepHandOverCommand;
  if (!command) return state.SkipWithError("no command");
  command->HandOver();
  if (command->objectsSeen != n) state.SkipWithError("not every occurrence handed over");
  const BenchCounts counts0 = BenchCounts::Now();
  for (auto _ : state) command->HandOver();
  BenchReportPerElement(state, n, counts0);
  VORCommandDeletion(command);
}

// The least work of the hand-over, on the imported paths.
void RunHandOverBaseline(benchmark::State& state, long n) {
  if (!SelectOccurrences(n)) return state.SkipWithError("no selection");
  const BenchCounts counts0 = BenchCounts::Now();
  for (auto _ : state) BaselineHandOver();
  BenchReportPerElement(state, n, counts0);
}

}  // namespace

void ReleaseStepImportBenchmarks() {
  for (auto& import : Imports()) delete import.second;
  Imports().clear();
  for (const auto& file : Files()) std::remove(file.second.c_str());
  Files().clear();
}

void RegisterStepImportBenchmarks() {
  BenchRatioReporter::SetGoal("StepImport", 0.5, 0.0);
  BenchRatioReporter::SetGoal("StepHandOver", 0.0, 1.3);  // linear; the ratio is shown
  for (long n : Sizes()) {
    const std::string size = std::to_string(n);
    // A read of 10^4 occurrences takes seconds: one iteration a repetition, and fewer of them.
    const int iterations = n >= 10000 ? 1 : 5;
    const int repetitions = n >= 100000 ? 1 : 3;
    benchmark::RegisterBenchmark(("StepImport/" + size + "/lib").c_str(),
                                 [n](benchmark::State& s) { RunImport(s, n); })
        ->UseManualTime()
        ->Iterations(iterations)
        ->Repetitions(repetitions);
    benchmark::RegisterBenchmark(("StepImport/" + size + "/base").c_str(),
                                 [n](benchmark::State& s) { RunRead(s, n); })
        ->UseManualTime()
        ->Iterations(iterations)
        ->Repetitions(repetitions);
  }
  for (long n : Sizes()) {
    const std::string size = std::to_string(n);
    benchmark::RegisterBenchmark(("StepHandOver/" + size + "/lib").c_str(),
                                 [n](benchmark::State& s) { RunHandOver(s, n); });
    benchmark::RegisterBenchmark(("StepHandOver/" + size + "/base").c_str(),
                                 [n](benchmark::State& s) { RunHandOverBaseline(s, n); });
  }
}

#endif
