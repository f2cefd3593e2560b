#ifndef VORStepWorker_h
#define VORStepWorker_h

#include <string>

#include "VORStepImport.h"
#include "VORStepProductFile.h"

// The import worker: a child process that does everything that touches a STEP file (Open
// CASCADE's parsing, transfer and meshing) and hands back a product file. It runs in a process
// group of its own (the terminal's Ctrl-C reaches the host, which ends it), under an address-space
// limit, and dies with the host. Its progress and its errors come back as lines on a pipe.
class VORStepWorker {
 public:
  // Runs options.workerProgram on file, writing the product file out, or, when out cannot be
  // written and fallback is given, fallback, with *cacheProblem saying why out was not (see
  // VORStepCache::Store). False with *error saying
  // what happened, without the file's name: the worker's own error, "Open CASCADE crashed reading
  // it (signal 11, Segmentation fault)", "reading it made no progress for 120 s (the worker's time limit) while meshing", "reading it needed
  // more memory than the worker's limit of 4096 MB", "cancelled".
  static bool Run(const VORStepImport::Options& options, const std::string& file,
                  const std::string& out, const std::string& fallback,
                  const VORStepProductFile::Key& key, std::string* cacheProblem,
                  std::string* error);
  // The child's side; see VORStepImport::WorkerMain.
  static int Main(int argc, char** argv);
};

#endif
