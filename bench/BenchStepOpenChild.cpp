/*
 * Times a STEP open and records its memory use by running the current binary again as a child
 * process. Run spawns the child with its stdout on a pipe; in the child, Main picks RunLib or
 * RunPeer, whose printed "key value" lines Run parses into a map. A failure comes back the same
 * way, as an "error" line, together with a nonzero exit status. Stdout is therefore the protocol
 * between the two sides, and a new figure needs only another Put. Without VOR_BENCH_WITH_STEP just
 * a stub remains.
 */
#include "BenchCases.h"

#ifndef VOR_BENCH_WITH_STEP
// Gives the same -1 that Main gives when argv does not ask for a child.
int RunStepOpenChild(int, char**) {
  return -1;
}
#else

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <Bnd_Box.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_ProgressRange.hxx>
#include <RWGltf_CafWriter.hxx>
#include <RWMesh_CoordinateSystem.hxx>
#include <STEPCAFControl_Controller.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <TColStd_IndexedDataMapOfStringString.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "BenchStepOpenChild.h"
#include "VORHost.h"
#include "VORStepImport.h"

extern char** environ;

namespace {

// Run passes this as argv[1] and Main compares against it, so both sides must share the one
// constant.
const char kFlag[] = "--step-open-child";

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// A line of /proc/self/status in kilobytes ("VmHWM", "VmRSS"); 0 when absent.
double StatusKilobytes(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  // The colon makes the whole key match, not just the start of a longer one. strtod then skips the
  // padding and stops at the unit: "VmHWM:   123456 kB" gives 123456.
  const std::string prefix = std::string(key) + ":";
  while (std::getline(status, line))
    if (line.compare(0, prefix.size(), prefix) == 0)
      return std::strtod(line.c_str() + prefix.size(), nullptr);
  return 0;
}

// Nine significant digits keep whole numbers below 1e9 exact; 1234567891 is printed as
// 1.23456789e+09, which strtod in Run reads back just as well.
void Put(const char* key, double value) {
  std::printf("%s %.9g\n", key, value);
}

// Prints to stdout because that is the stream Run captures. Run splits at newlines, so only the
// first line of a longer text would arrive as the error.
int Fail(const std::string& why) {
  std::printf("error %s\n", why.c_str());
  return 1;
}

// When the importer's phases begin: "meshing" starts the meshes, "loading" the host's side.
struct PhaseClock {
  Clock::time_point meshing, loading;
  bool meshed = false, loaded = false;
  static void Report(void* context, double, const char* phase) {
    // The importer hands back the pointer set as progressContext. The flags let only the first
    // report of each phase set its time, so repeated progress calls do not move it.
    PhaseClock* self = static_cast<PhaseClock*>(context);
    if (!self->meshed && std::strcmp(phase, "meshing") == 0) {
      self->meshed = true;
      self->meshing = Clock::now();
    }
    if (!self->loaded && std::strcmp(phase, "loading") == 0) {
      self->loaded = true;
      self->loading = Clock::now();
    }
  }
};

int RunLib(const std::string& road, const char* file, const char* cache) {
  VORHost::Reset();
  VORStepImport::Options options;
  // "fill" and "cached" run the same code with the cache on; what differs is whether the folder
  // already holds an entry.
  options.useCache = road == "lib" || road == "worker" ? 0 : 1;
  options.cacheFolder = cache;
  // The worker road reads as vorhost does: in a worker process (this program, which answers
  // --import-worker), under the default time limit; its peak comes from the process's children.
  std::string self(4096, '\0');
  // readlink writes no terminator, so the string is cut to the returned length. A failure leaves
  // it empty and workerProgram null. The string must outlive the Import call, since options keeps
  // a pointer into it.
  const ssize_t length = readlink("/proc/self/exe", &self[0], self.size() - 1);
  self.resize(length > 0 ? static_cast<size_t>(length) : 0);
  options.workerProgram = road == "worker" && !self.empty() ? self.c_str() : nullptr;
  PhaseClock phases;
  options.progress = &PhaseClock::Report;
  options.progressContext = &phases;
  // Read before the clock starts, so that parsing /proc is not counted in open_s.
  Put("start_kb", StatusKilobytes("VmRSS"));
  VORStepImport* import = nullptr;
  std::string error;
  const Clock::time_point start = Clock::now();
  const HRESULT opened = VORStepImport::Import(file, "S", options, &import, &error);
  const Clock::time_point end = Clock::now();
  if (FAILED(opened)) return Fail(error);
  Put("open_s", Seconds(start, end));
  // Taken before any glTF is written. The mark only rises, so the difference to peak_kb is what
  // the later steps added.
  Put("open_peak_kb", StatusKilobytes("VmHWM"));
  // On Linux ru_maxrss is in kilobytes and covers children already waited for; it is the largest
  // one's peak, not a sum.
  struct rusage children;
  if (options.workerProgram && getrusage(RUSAGE_CHILDREN, &children) == 0)
    Put("worker_peak_kb", static_cast<double>(children.ru_maxrss));
  Put("occurrences", import->GetCounts().occurrences);
  Put("from_cache", import->CameFromCache());
  // Both times must have been set, or the difference would mean nothing; otherwise the key is
  // simply missing from the figures.
  if (phases.meshed && phases.loaded) Put("mesh_s", Seconds(phases.meshing, phases.loading));
  // Other roads stop at the open, so their peak_kb includes no glTF output. From here on the
  // import must be deleted on the failing path as well.
  if (road == "lib") {
    std::string bytes;
    const Clock::time_point glbStart = Clock::now();
    const HRESULT written = import->WriteGlbBytes(&bytes, 0, &error);
    const Clock::time_point glbEnd = Clock::now();
    if (FAILED(written)) {
      delete import;
      return Fail(error);
    }
    Put("glb_s", Seconds(glbStart, glbEnd));
    Put("glb_bytes", static_cast<double>(bytes.size()));
  }
  Put("peak_kb", StatusKilobytes("VmHWM"));
  delete import;
  return 0;
}

// 0.001 of the largest part's bounding-box diagonal, as the importer chooses it.
double AutomaticDeflection(const Handle(XCAFDoc_ShapeTool) & tool) {
  TDF_LabelSequence labels;
  tool->GetShapes(labels);
  double size = 0;
  for (TDF_LabelSequence::Iterator it(labels); it.More(); it.Next()) {
    // An assembly's box spans all its parts and would make the deflection too coarse for a single
    // part.
    if (XCAFDoc_ShapeTool::IsAssembly(it.Value())) continue;
    Bnd_Box box;
    BRepBndLib::Add(XCAFDoc_ShapeTool::GetShape(it.Value()), box);
    if (!box.IsVoid()) size = std::max(size, std::sqrt(box.SquareExtent()));
  }
  // A largest diagonal of 250 gives 0.25. With no part that has a box, size stays 0 and the fixed
  // 0.1 keeps the deflection positive.
  return size > 0 ? size * 0.001 : 0.1;
}

int RunPeer(const char* file) {
  Handle(XCAFApp_Application) application = XCAFApp_Application::GetApplication();
  Handle(TDocStd_Document) document;
  application->NewDocument("MDTV-XCAF", document);
  Put("start_kb", StatusKilobytes("VmRSS"));
  // What the importer asks of Open CASCADE too: names and colours, no layers, properties, GD&T,
  // materials or views.
  const Clock::time_point start = Clock::now();
  {
    // The inner block destroys the reader before the end time is taken, so its teardown counts in
    // open_s.
    STEPCAFControl_Reader reader;
    reader.SetNameMode(Standard_True);
    reader.SetColorMode(Standard_True);
    reader.SetLayerMode(Standard_False);
    reader.SetPropsMode(Standard_False);
    reader.SetGDTMode(Standard_False);
    reader.SetMatMode(Standard_False);
    reader.SetViewMode(Standard_False);
    // Transfer runs only when ReadFile succeeded, because || stops at the first true operand.
    if (reader.ReadFile(file) != IFSelect_RetDone || !reader.Transfer(document))
      return Fail("Open CASCADE could not read it");
  }
  const Clock::time_point read = Clock::now();
  Put("open_s", Seconds(start, read));
  Put("open_peak_kb", StatusKilobytes("VmHWM"));
  Handle(XCAFDoc_ShapeTool) tool = XCAFDoc_DocumentTool::ShapeTool(document->Main());
  TDF_LabelSequence shapes;
  tool->GetShapes(shapes);
  long components = 0;
  for (TDF_LabelSequence::Iterator it(shapes); it.More(); it.Next()) {
    TDF_LabelSequence children;
    // Standard_False asks for direct components only. An assembly holding one bolt part four times
    // adds 4, while a plain part adds none.
    XCAFDoc_ShapeTool::GetComponents(it.Value(), children, Standard_False);
    components += children.Length();
  }
  Put("occurrences", static_cast<double>(components));

  // The clock starts before the deflection is computed, so the bounding boxes are part of mesh_s.
  const Clock::time_point meshStart = Clock::now();
  const double deflection = AutomaticDeflection(tool);
  TDF_LabelSequence free;
  tool->GetFreeShapes(free);
  // The triangulation is stored on the shapes themselves, where the glTF writer later finds it, so
  // meshing must come first. The arguments after the deflection mean: absolute rather than
  // relative, 0.5 radians of angle, and parallel.
  for (TDF_LabelSequence::Iterator it(free); it.More(); it.Next())
    BRepMesh_IncrementalMesh(XCAFDoc_ShapeTool::GetShape(it.Value()), deflection, Standard_False,
                             0.5, Standard_True);
  const Clock::time_point meshEnd = Clock::now();
  Put("mesh_s", Seconds(meshStart, meshEnd));

  // Metres, Y up, as the importer writes; one primitive per part, as the importer's one mesh.
  const char* tmp = std::getenv("TMPDIR");
  // The process id keeps children running at the same time from sharing a file. An empty TMPDIR
  // counts as unset, giving for example /tmp/vor-bench-peer-1234.glb.
  const std::string glb = std::string(tmp && *tmp ? tmp : "/tmp") + "/vor-bench-peer-" +
                          std::to_string(getpid()) + ".glb";
  RWGltf_CafWriter writer(glb.c_str(), Standard_True);
  // One model unit is taken as a millimetre, so a length of 250 is written as 0.25 metres.
  writer.ChangeCoordinateSystemConverter().SetInputLengthUnit(0.001);
  writer.ChangeCoordinateSystemConverter().SetInputCoordinateSystem(RWMesh_CoordinateSystem_Zup);
  writer.SetMergeFaces(true);
  TColStd_IndexedDataMapOfStringString info;
  const Clock::time_point glbStart = Clock::now();
  const bool written = writer.Perform(document, info, Message_ProgressRange());
  const Clock::time_point glbEnd = Clock::now();
  struct stat status;
  const double size = stat(glb.c_str(), &status) == 0 ? static_cast<double>(status.st_size) : 0;
  // Removed before the result is checked, so a failed write leaves no file behind; the size has
  // been read by then.
  std::remove(glb.c_str());
  if (!written) return Fail("Open CASCADE could not write the glTF");
  Put("glb_s", Seconds(glbStart, glbEnd));
  Put("glb_bytes", size);
  Put("peak_kb", StatusKilobytes("VmHWM"));
  application->Close(document);
  return 0;
}

}  // namespace

int RunStepOpenChild(int argc, char** argv) {
  // The worker road's import worker: this program started by the import.
  if (argc > 1 && std::strcmp(argv[1], "--import-worker") == 0)
    return VORStepImport::WorkerMain(argc, argv);
  return BenchStepOpenChild::Main(argc, argv);
}

int BenchStepOpenChild::Main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], kFlag) != 0) return -1;
  if (argc < 4) return Fail("usage: --step-open-child lib|worker|peer|fill|cached FILE [CACHE]");
  const std::string road = argv[2];
  const char* file = argv[3];
  const char* cache = argc > 4 ? argv[4] : nullptr;
  // Both roads begin on an initialised Open CASCADE, which neither open should pay for.
  Message::DefaultMessenger()->ChangePrinters().Clear();
  STEPCAFControl_Controller::Init();
  XCAFApp_Application::GetApplication();
  int status = 0;
  if (road == "peer")
    status = RunPeer(file);
  else if (road == "lib" || road == "worker" || road == "fill" || road == "cached")
    status = RunLib(road, file, cache);
  else
    status = Fail("no road " + road);
  // Stdout is buffered when it is a pipe, so the figures are pushed out before the status is
  // returned.
  std::fflush(stdout);
  return status;
}

// The map is emptied first, but after a failure it can still hold figures the child printed before
// its error.
bool BenchStepOpenChild::Run(const std::string& road, const std::string& file,
                             const std::string& cache, std::map<std::string, double>* figures,
                             std::string* error) {
  figures->clear();
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) {
    *error = "no /proc/self/exe";
    return false;
  }
  self[length] = '\0';
  int fds[2];
  // Close-on-exec keeps both pipe ends out of the child; the copy that adddup2 makes on descriptor
  // 1 does not carry the flag and stays open.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    *error = "no pipe";
    return false;
  }
  std::vector<std::string> args = {self, kFlag, road, file};
  if (!cache.empty()) args.push_back(cache);
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must not change until the spawn is done.
  // posix_spawn needs the closing null.
  for (std::string& arg : args) argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  pid_t pid = 0;
  // posix_spawn returns the error number itself, which is why strerror gets this value and not
  // errno.
  const int spawned = posix_spawn(&pid, self, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must be closed before reading, or read would never see the end of the
  // stream.
  close(fds[1]);
  std::string output;
  if (spawned == 0) {
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(fds[0], buffer, sizeof buffer)) > 0) output.append(buffer, got);
  }
  close(fds[0]);
  if (spawned != 0) {
    *error = std::string("cannot run the child: ") + std::strerror(spawned);
    return false;
  }
  int status = 0;
  // Waiting comes after the pipe is drained; the other way round, a child blocked on a full pipe
  // would never exit.
  waitpid(pid, &status, 0);
  std::string why;
  for (size_t start = 0; start < output.size();) {
    size_t end = output.find('\n', start);
    // A last line without a newline is still taken, and start then passes the end and stops the
    // loop.
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(start, end - start);
    start = end + 1;
    const size_t blank = line.find(' ');
    // A line without a blank holds no value and is skipped. "open_s 1.25" becomes the key open_s
    // with 1.25.
    if (blank == std::string::npos) continue;
    const std::string key = line.substr(0, blank);
    if (key == "error")
      why = line.substr(blank + 1);
    else
      (*figures)[key] = std::strtod(line.c_str() + blank + 1, nullptr);
  }
  // The exit status alone decides success. On failure the child's own message comes first, then
  // the signal that ended it, then a general text.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  *error = !why.empty()          ? why
           : WIFSIGNALED(status) ? "the child died of signal " + std::to_string(WTERMSIG(status))
                                 : "the child failed";
  return false;
}

#endif
