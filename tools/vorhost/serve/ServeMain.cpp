#include "ServeMain.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include "EventHub.h"
#include "HostTaskQueue.h"
#include "ModuleLocator.h"
#include "ModuleWatcher.h"
#include "ServeOptions.h"
#include "ServeServer.h"
#include "ServeSession.h"
#include "SessionRunner.h"
#include "VORComponentAllocator.h"
#include "VORHost.h"

namespace {

bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string ServeMain::InstalledPageDirectory() {
  std::string page = ModuleLocator::ExecutableDirectory() + "/../share/vorhost/page";
  return IsDirectory(page) ? page : "";
}

int ServeMain::Run(const std::vector<std::string>& args) {
  ServeOptions options;
  std::string error;
  if (!options.Parse(args, &error)) {
    std::fprintf(stderr, "vorhost serve: %s\n\n%s", error.c_str(), ServeOptions::Usage());
    return SessionRunner::BadInput;
  }
  if (options.help) {
    std::fputs(ServeOptions::Usage(), stdout);
    return 0;
  }
  std::string page = options.pageDir.empty() ? InstalledPageDirectory() : options.pageDir;
  if (page.empty() || !IsDirectory(page)) {
    std::fprintf(stderr, "vorhost serve: expected the page's files in %s, found none%s\n",
                 options.pageDir.empty()
                     ? (ModuleLocator::ExecutableDirectory() + "/../share/vorhost/page").c_str()
                     : options.pageDir.c_str(),
                 options.pageDir.empty() ? " (build the vorhost_page target, or give --page)" : "");
    return SessionRunner::BadInput;
  }

  // Ctrl-C and termination are waited for by a thread of their own; no other thread sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  VORHost::Reset();
  const long liveAtStart = VORComponentAllocator::LiveComponents();
  int status = SessionRunner::Success;
  {
    EventHub hub(200000, 16);
    HostTaskQueue queue;
    options.importWorker = ModuleLocator::ExecutablePath();
    ServeSession session(options, &hub);
    ServeServer server(&queue, &session, &hub, page, ServeServer::Limits());
    // It listens before the session starts: the page loads while the models named on the command
    // line are read, off the host thread as a page's imports are, and shows their progress; the
    // host thread answers meanwhile, and imports them when they are read.
    if (!server.Bind(options.port, &error)) {
      std::fprintf(stderr, "vorhost serve: %s\n", error.c_str());
      status = SessionRunner::BadInput;
    } else {
      std::printf("vorhost serve: open http://127.0.0.1:%d/ (Ctrl-C ends)\n", server.Port());
      std::fflush(stdout);
      // A listening that fails after the address was printed must not leave a server that
      // answers nothing: it is an error, and vorhost ends.
      std::atomic<bool> listenFailed(false);
      std::atomic<bool> listenEnded(false);
      std::thread http([&] {
        if (!server.Listen() && !queue.IsStopped()) {
          listenFailed = true;
          queue.Stop();
        }
        listenEnded = true;
      });
      std::atomic<bool> signalled(false);
      std::thread signals([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        signalled = true;
        queue.Stop();
        session.CancelImports();  // a model still being read at the start is not waited for
      });
      // A module rebuilt while the page is open is loaded anew and the session replayed on it,
      // once the session has started.
      std::unique_ptr<ModuleWatcher> watcher;
      bool started = false;
      auto ended = [&](bool ok, const std::string& failure) {
        if (!ok) {
          std::fprintf(stderr, "%s\n", failure.c_str());
          status = SessionRunner::BadInput;
          queue.Stop();
          return;
        }
        started = true;
        watcher.reset(new ModuleWatcher(session.WatchedModules(), [&](const std::string& file) {
          std::printf("vorhost serve: %s was built anew: reloading\n", file.c_str());
          std::fflush(stdout);
          queue.Call([&] { session.Reload(file + " was built anew"); });
        }));
        watcher->Start();
      };
      auto toHost = [&](const std::function<void()>& task) { return queue.Call(task); };
      if (!session.StartReading(toHost, ended, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        status = SessionRunner::BadInput;
        queue.Stop();
      } else {
        queue.RunUntilStopped();
      }
      if (watcher) watcher->Stop();
      // The start's read, if it still runs, is ended and waited for.
      session.CancelImports();
      session.JoinStart();
      hub.Close();
      // A start that failed at once may come before the server listens, and a stop before the
      // listening does nothing: it is asked again until the listening has ended.
      for (server.Stop(); !listenEnded; server.Stop())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      http.join();
      if (!signalled) {
        // The signal thread waits for a signal that will not come: send it one.
        pthread_kill(signals.native_handle(), SIGTERM);
      }
      signals.join();
      if (listenFailed) {
        std::fprintf(stderr, "vorhost serve: the server stopped listening on 127.0.0.1:%d\n",
                     server.Port());
        status = SessionRunner::BadInput;
      } else if (status == SessionRunner::Success) {
        // Stopped after the start, or during its read (nothing of it was imported).
        std::printf("vorhost serve: stopped%s\n", started ? "" : " before the models were read");
      }
    }
    session.Finish();
  }
  return SessionRunner::CheckHostLeftClean(liveAtStart, status);
}
