// vorhost: loads modules into the reference host and runs command sessions.

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "CommandLineOptions.h"
#include "EventLog.h"
#include "ModuleLocator.h"
#include "SessionExecutor.h"
#include "SessionRunner.h"
#include "ServeMain.h"
#include "TranscriptPrinter.h"
#include "VORComponentAllocator.h"
#include "VOREventStream.h"
#include "VORHost.h"

namespace {

bool ReadAll(std::istream& in, std::string* text) {
  std::ostringstream buffer;
  buffer << in.rdbuf();
  *text = buffer.str();
  return !in.bad();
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
      if (options.script.empty() && (options.prompt || isatty(STDIN_FILENO))) {
        status = runner.RunPrompt();
      } else if (options.script.empty() || options.script == "-") {
        std::string script;
        ReadAll(std::cin, &script);
        status = runner.RunScript("<stdin>", script);
      } else {
        std::ifstream file(options.script, std::ios::binary);
        std::string script;
        if (!file || !ReadAll(file, &script)) {
          printer.Error(options.script, "expected a readable script file");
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
  // Every session is also a leak check: with its editors closed, its objects released and its
  // modules unloaded, the host must be back where it started.
  long leaked = VORComponentAllocator::LiveComponents() - liveAtStart;
  if (leaked != 0 || VORHost::FaultCount() != 0) {
    std::fprintf(stderr,
                 "vorhost: after the session, %ld component(s) still alive and %ld host "
                 "fault(s)%s%s\n",
                 leaked, VORHost::FaultCount(), VORHost::FaultCount() ? ", the last: " : "",
                 VORHost::LastFault());
    if (status == SessionRunner::Success) status = SessionRunner::Unmet;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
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
    return 0;
  }
  if (options.version) {
    std::printf("vorhost %s\n", VORHOST_VERSION);
    return 0;
  }
  return Run(options);
}
