#ifndef BenchStepOpenChild_h
#define BenchStepOpenChild_h

#include <map>
#include <string>

// One measure of a STEP open, made in a child process of its own: the suite's binary run again
// with "--step-open-child ROAD FILE [CACHE]". A fresh process is the only way to know one case's
// peak resident memory (the kernel keeps a process's high-water mark and cannot reset it; a
// forked child's mark, and its maxrss across exec, starts at the parent's size), and it makes a
// first open a real one: nothing of an earlier case is left warm but the file's pages.
//
// Roads, each printing "key value" lines (seconds, kilobytes, counts):
//   lib     VORStepImport::Import without cache or worker (read, transfer, meshing, host
//           objects), then WriteGlbBytes
//   peer    Open CASCADE: STEPCAFControl_Reader ReadFile + Transfer into an XCAF document (names
//           on), then BRepMesh_IncrementalMesh over its free shapes, then RWGltf_CafWriter
//   fill    Import with the cache on, in an empty cache folder CACHE: a first open that fills it
//   cached  Import with the cache on, from CACHE filled before: a second open
// Keys: open_s (the open), mesh_s (lib: from the "meshing" phase to "loading"; peer: the mesher),
// glb_s, glb_bytes, open_peak_kb (the high-water mark when the open is done), peak_kb (at the
// end), start_kb (resident before the measure, once the libraries are initialised), occurrences
// (lib: the import's; peer: components in the document), from_cache.
class BenchStepOpenChild {
 public:
  // The child's side, when argv asks for it: its exit status; else -1.
  static int Main(int argc, char** argv);
  // Runs road on file in a child and collects its figures: true, or false with *error.
  static bool Run(const std::string& road, const std::string& file, const std::string& cache,
                  std::map<std::string, double>* figures, std::string* error);
};

#endif
