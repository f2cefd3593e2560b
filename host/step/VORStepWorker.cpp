#include "VORStepWorker.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "VORStepCache.h"
#include "VORStepMesher.h"
#include "VORStepReader.h"
#include "VORStepWriteAll.h"

namespace {

// Run puts the pipe's write end on this number before the exec and Main writes to it, so the two
// need no argument to agree on it. It is the first number after the three standard streams.
const int kProgressFd = 3;

// The worker's progress, at most ten lines a second, and every change of phase.
struct WorkerProgress {
  std::chrono::steady_clock::time_point last;
  std::string phase;
  static void Report(void* context, double done, const char* phase) {
    WorkerProgress* self = static_cast<WorkerProgress*>(context);
    const auto now = std::chrono::steady_clock::now();
    if (self->phase == phase && now - self->last < std::chrono::milliseconds(100)) return;
    self->phase = phase;
    self->last = now;
    char line[96];
    std::snprintf(line, sizeof line, "progress %s %.4f\n", phase, done);
    VORStepWriteAll(kProgressFd, line);
  }
};

// Run splits the pipe's text at newlines, so a message with a line break would lose all but its
// first line: "a\nb" is sent as "a b".
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

// The second call covers the moment before the child has run setpgid, when its group does not
// exist yet and the first call finds nothing.
void Kill(pid_t pid, int signal) {
  kill(-pid, signal);  // the worker leads its own group: whatever it started goes too
  kill(pid, signal);
}

}  // namespace

bool VORStepWorker::Run(const VORStepImport::Options& options, const std::string& file,
                        const std::string& out, const std::string& fallback,
                        const VORStepProductFile::Key& key, std::string* cacheProblem,
                        std::string* error) {
  cacheProblem->clear();
  char hash[64];
  std::snprintf(hash, sizeof hash, "%016" PRIx64 "%016" PRIx64, key.hash[0], key.hash[1]);
  char deflection[32];
  std::snprintf(deflection, sizeof deflection, "%.17g", key.deflection);
  const std::string size = std::to_string(key.size);
  char allowance[32];
  std::snprintf(allowance, sizeof allowance, "%.17g", options.meshAllowanceSeconds);
  std::vector<std::string> words = {
      options.workerProgram, "--import-worker", file, out, hash, size, deflection, allowance};
  if (!fallback.empty()) words.push_back(fallback);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);

  // Checked before the fork, so that the child never has to report a program it cannot run.
  if (access(options.workerProgram, X_OK) != 0) {
    *error = std::string("cannot start the import worker ") + options.workerProgram + ": " +
             std::strerror(errno);
    return false;
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    *error = std::string("cannot start the import worker: ") + std::strerror(errno);
    return false;
  }
  const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
  struct rlimit memory;
  memory.rlim_cur = memory.rlim_max =
      options.memoryLimitMegabytes > 0
          ? static_cast<rlim_t>(options.memoryLimitMegabytes) * 1024 * 1024
          : RLIM_INFINITY;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    *error = std::string("cannot start the import worker: ") + std::strerror(errno);
    close(fds[0]);
    close(fds[1]);
    if (devNull >= 0) close(devNull);
    return false;
  }
  if (pid == 0) {
    // Only async-signal-safe calls until exec: the host may have other threads.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(126);
    if (fds[1] == kProgressFd)
      fcntl(kProgressFd, F_SETFD, 0);
    else
      dup2(fds[1], kProgressFd);
    if (devNull >= 0) dup2(devNull, 0);
#if !defined(__SANITIZE_ADDRESS__)
    // What the worker has to say comes on the pipe; what Open CASCADE or the C library print as
    // it goes down ("free(): invalid pointer") would only interleave with the host's output. A
    // sanitized build's worker keeps its standard error for the sanitizer's reports.
    if (devNull >= 0) {
      dup2(devNull, 1);
      dup2(devNull, 2);
    }
    // (AddressSanitizer reserves terabytes of address space for itself: a sanitized build's
    // worker runs without the limit.)
    if (memory.rlim_cur != RLIM_INFINITY) setrlimit(RLIMIT_AS, &memory);
#endif
    struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  if (devNull >= 0) close(devNull);

  const auto start = std::chrono::steady_clock::now();
  std::string pending;
  std::string workerError;
  std::string workerCacheProblem;
  bool cancelled = false;
  bool timedOut = false;
  bool killing = false;
  std::chrono::steady_clock::time_point killAt;
  const char* lastPhase = "reading";
  double lastDone = 0.0;
  std::chrono::steady_clock::time_point lastReported = start;
  // The time limit guards against a worker that makes no progress, not against a big file: it
  // counts from the last progress.
  std::chrono::steady_clock::time_point lastAdvance = start;
  for (;;) {
    struct pollfd wait = {fds[0], POLLIN, 0};
    const int ready = poll(&wait, 1, 100);
    if (ready > 0) {
      char buffer[4096];
      const ssize_t got = read(fds[0], buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;  // the worker is gone
      pending.append(buffer, static_cast<size_t>(got));
      for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
        const std::string line = pending.substr(0, end);
        if (line.compare(0, 9, "progress ") == 0) {
          const size_t blank = line.rfind(' ');
          const std::string phase = line.substr(9, blank > 9 ? blank - 9 : 0);
          static const char* const kPhases[] = {"reading", "checking", "transferring", "building",
                                                "meshing"};
          for (const char* known : kPhases)
            if (phase == known) {
              const double done = std::atof(line.c_str() + blank + 1);
              lastReported = std::chrono::steady_clock::now();
              // Progress is a phase begun or a share grown; the same share again is none.
              if (known != lastPhase || done > lastDone) lastAdvance = lastReported;
              lastPhase = known;
              lastDone = done;
              if (options.progress) options.progress(options.progressContext, lastDone, known);
            }
        } else if (line.compare(0, 6, "error ") == 0) {
          workerError = line.substr(6);
        } else if (line.compare(0, 6, "cache ") == 0) {
          workerCacheProblem = line.substr(6);
        }
      }
    }
    const auto now = std::chrono::steady_clock::now();
    // A phase that reports nothing for a while (Open CASCADE's parser never does) is reported
    // again, so that a caller can show the time go by.
    if (options.progress && now - lastReported > std::chrono::seconds(1)) {
      lastReported = now;
      options.progress(options.progressContext, lastDone, lastPhase);
    }
    if (!killing && options.cancel && *options.cancel) {
      cancelled = true;
      killing = true;
      killAt = now + std::chrono::seconds(1);
      Kill(pid, SIGTERM);
    }
    if (!killing && options.timeLimitSeconds > 0 &&
        std::chrono::duration<double>(now - lastAdvance).count() > options.timeLimitSeconds) {
      timedOut = true;
      killing = true;
      killAt = now;
    }
    if (killing && now >= killAt) Kill(pid, SIGKILL);
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timedOut) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "reading it made no progress for %g s (the worker's time limit) while %s",
                  options.timeLimitSeconds, lastPhase);
    *error = text;
    return false;
  }
  if (cancelled) {
    *error = "cancelled";
    return false;
  }
  const bool outOfMemory =
      workerError == "out of memory" || (WIFSIGNALED(status) && options.memoryLimitMegabytes > 0 &&
                                         workerError.empty() && WTERMSIG(status) == SIGABRT);
  if (outOfMemory && options.memoryLimitMegabytes > 0) {
    *error = "reading it needed more memory than the worker's limit of " +
             std::to_string(options.memoryLimitMegabytes) + " MB";
    return false;
  }
  if (WIFSIGNALED(status)) {
    // A fault or an abort is the reader's own doing; another signal came from outside (a kill,
    // the machine ending processes), and says nothing of the file.
    const int signal = WTERMSIG(status);
    const bool crashed = signal == SIGSEGV || signal == SIGBUS || signal == SIGILL ||
                         signal == SIGFPE || signal == SIGABRT;
    *error = (crashed ? "Open CASCADE crashed reading it (signal "
                      : "the import worker was ended by signal ") +
             std::to_string(signal) + (crashed ? ", " : " (") + strsignal(signal) + ")";
    return false;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    *error = std::string("cannot start the import worker ") + options.workerProgram;
    return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *error = workerError.empty() ? "the import worker failed without saying why" : workerError;
    return false;
  }
  *cacheProblem = workerCacheProblem;
  return true;
}

int VORStepWorker::Main(int argc, char** argv) {
  if ((argc != 8 && argc != 9) || std::strcmp(argv[1], "--import-worker") != 0 ||
      fcntl(kProgressFd, F_GETFD) < 0) {
    std::fprintf(stderr, "the import worker is started by the host, not by hand\n");
    return 2;
  }
  VORStepProductFile::Key key;
  if (std::sscanf(argv[4], "%16" SCNx64 "%16" SCNx64, &key.hash[0], &key.hash[1]) != 2) return 2;
  key.size = std::strtoull(argv[5], nullptr, 10);
  key.deflection = std::strtod(argv[6], nullptr);
  WorkerProgress progress;
  VORStepReader::Options options;
  options.deflection = key.deflection;
  options.meshAllowanceSeconds = std::strtod(argv[7], nullptr);
  options.leaveStuckParts = true;
  options.partProcesses = 0;
  VORStepProductTables tables;
  std::string why;
  std::string cacheProblem;
  bool ok = false;
  try {
    ok = VORStepReader::Read(argv[2], options, &tables, &why, &WorkerProgress::Report, &progress) &&
         VORStepCache::Store(argv[3], argc == 9 ? argv[8] : "", key, tables, &cacheProblem, &why);
  } catch (const std::bad_alloc&) {
    why = "out of memory";
  }
  if (!ok) {
    VORStepWriteAll(kProgressFd, "error " + OneLine(why) + "\n");
    if (VORStepMesher::ThreadsLeftRunning()) _exit(1);
    return 1;
  }
  if (!cacheProblem.empty()) VORStepWriteAll(kProgressFd, "cache " + OneLine(cacheProblem) + "\n");
  // A meshing thread left behind on a part that never ends must not hold the exit up, nor see
  // the process's objects destroyed under it.
  if (VORStepMesher::ThreadsLeftRunning()) _exit(0);
  return 0;
}
