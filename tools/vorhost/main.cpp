// vorhost: loads modules into the reference host and runs command sessions.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CommandLineOptions.h"
#include "EventLog.h"
#include "JUnitReport.h"
#include "ModuleLocator.h"
#include "ScriptFile.h"
#include "SessionExecutor.h"
#include "ServeMain.h"
#include "SessionRunner.h"
#include "SessionSuite.h"
#include "TranscriptPrinter.h"
#include "VORComponentAllocator.h"
#include "VOREventStream.h"
#include "VORHost.h"
#ifdef VORHOST_HAVE_STEP
#include "VORStepImport.h"
#endif

namespace {

bool IsDirectory(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
}

// The prompt goes to a terminal, never into a stream that a program reads: standard output in
// text when it is a terminal, else standard error when that is one, else nowhere.
std::FILE* PromptStream(TranscriptPrinter::Format format) {
  if (!isatty(STDIN_FILENO)) return nullptr;
  if (format == TranscriptPrinter::Text && isatty(STDOUT_FILENO)) return stdout;
  if (isatty(STDERR_FILENO)) return stderr;
  return nullptr;
}

int Run(const CommandLineOptions& options) {
  // A session starts from a clean host, with the host's own commands ("Select") registered.
  VORHost::Reset();
  const long liveAtStart = VORComponentAllocator::LiveComponents();
  TranscriptPrinter printer(options.format, stdout);
  EventLog log;
  VOREventStream::AddListener(&printer);
  VOREventStream::AddListener(&log);
  int status = SessionRunner::Success;
  {
    SessionExecutor executor(&printer, &log);
    executor.Imports()->Configure(options.imports, ModuleLocator::ExecutablePath());
    std::string message;
    if (options.modules.empty()) {
      if (executor.LoadModule(ModuleLocator::DefaultModuleName(), &message) !=
          SessionExecutor::Done) {
        printer.Error("vorhost", message + "; give the plug-in with --module PATH");
        status = SessionRunner::BadInput;
      }
    }
    for (const std::string& module : options.modules) {
      if (status != SessionRunner::Success) break;
      if (executor.LoadModule(module, &message) != SessionExecutor::Done) {
        printer.Error("vorhost: --module " + module, message);
        status = SessionRunner::BadInput;
      }
    }
    if (status == SessionRunner::Success) {
      SessionRunner runner(&executor, &printer, options.check);
      std::string error;
      // Standard input is read line by line, as at the prompt, with --prompt ('-' or no script)
      // or at a terminal with no script; '-' alone reads it as a script.
      const bool fromStdin = options.script.empty() || options.script == "-";
      if (fromStdin && (options.prompt || (options.script.empty() && isatty(STDIN_FILENO)))) {
        if (IsDirectory(STDIN_FILENO)) {
          printer.Error("<stdin>", "expected lines to read, found a directory");
          status = SessionRunner::BadInput;
        } else {
          status = runner.RunPrompt(PromptStream(options.format));
        }
      } else if (fromStdin) {
        std::string script;
        if (!ScriptFile::ReadAll(STDIN_FILENO, &script, &error)) {
          printer.Error("<stdin>", error);
          status = SessionRunner::BadInput;
        } else {
          status = runner.RunScript("<stdin>", script);
        }
      } else {
        std::string script;
        if (!ScriptFile::Read(options.script, &script, &error)) {
          printer.Error(options.script, error);
          status = SessionRunner::BadInput;
        } else {
          const std::size_t slash = options.script.find_last_of('/');
          executor.SetBaseFolder(slash == std::string::npos ? "." : options.script.substr(0, slash));
          status = runner.RunScript(options.script, script);
        }
      }
    }
    // What the session leaves behind is cleaned up quietly: the transcript ends with the script.
    VOREventStream::RemoveListener(&printer);
    VOREventStream::RemoveListener(&log);
    executor.Finish();
  }
  status = SessionRunner::CheckHostLeftClean(liveAtStart, status);
  std::string error;
  if (printer.WriteFailed(&error)) {
    std::fprintf(stderr, "vorhost: cannot write the transcript: %s\n", error.c_str());
    status = SessionRunner::OutputFailed;
  }
  return status;
}

// Several sessions, each in a vorhost of its own, a line for each and a summary.
int RunSuite(const CommandLineOptions& options) {
  std::vector<std::string> scripts;
  std::string error;
  if (!SessionSuite::Collect(options.scripts, &scripts, &error)) {
    std::fprintf(stderr, "vorhost: %s\n", error.c_str());
    return SessionRunner::BadInput;
  }
  SessionSuite suite(ModuleLocator::ExecutablePath(), options.sessionOptions);
  suite.RunAll(scripts, stdout);
  int status = suite.Status();
  if (!options.junit.empty() && !JUnitReport::Write(suite, options.junit, &error)) {
    std::fprintf(stderr, "vorhost: %s\n", error.c_str());
    status = SessionRunner::OutputFailed;
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return SessionRunner::OutputFailed;
  return status;
}

// --help and --version: their text must arrive, or the exit status says it did not.
int Printed(int status) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "vorhost: cannot write to standard output: %s\n", std::strerror(errno));
    return SessionRunner::OutputFailed;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef VORHOST_HAVE_STEP
  // vorhost started by itself to read a STEP file (see SessionImports).
  if (argc > 1 && std::string(argv[1]) == "--import-worker")
    return VORStepImport::WorkerMain(argc, argv);
#endif
  if (argc > 1 && std::string(argv[1]) == "serve")
    return ServeMain::Run(std::vector<std::string>(argv + 2, argv + argc));
  CommandLineOptions options;
  std::string error;
  if (!options.Parse(argc, argv, &error)) {
    std::fprintf(stderr, "vorhost: %s\n\n%s", error.c_str(), CommandLineOptions::Usage());
    return SessionRunner::BadInput;
  }
  if (options.help) {
    std::fputs(CommandLineOptions::Usage(), stdout);
    return Printed(0);
  }
  if (options.version) {
    std::printf("vorhost %s\n", VORHOST_VERSION);
    return Printed(0);
  }
  return options.Suite() ? RunSuite(options) : Run(options);
}
