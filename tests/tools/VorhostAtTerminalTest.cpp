// vorhost typed at on a terminal (a pseudo-terminal of the test's own): Ctrl-C at the prompt
// drops the line typed so far and the session goes on; Ctrl-C during an import cancels that
// import, saying so in the user's terms; 'quit' ends the session.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#ifdef VORHOST_HAVE_STEP
#include "VORStepAssemblyGenerator.h"
#endif

#ifndef VORHOST_PROGRAM
#error "VORHOST_PROGRAM names the vorhost to run"
#endif

namespace {

class Terminal {
 public:
  explicit Terminal(const std::string& arguments) {
    _pid = forkpty(&_fd, nullptr, nullptr, nullptr);
    if (_pid == 0) {
      const std::string command = std::string("exec '") + VORHOST_PROGRAM + "' " + arguments;
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Terminal() {
    if (_pid > 0) {
      kill(_pid, SIGKILL);
      waitpid(_pid, nullptr, 0);
    }
    if (_fd >= 0) close(_fd);
  }
  bool Started() const { return _pid > 0; }
  void Type(const std::string& keys) { ASSERT_EQ(write(_fd, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }
  // Reads what the terminal shows until text appears after from (true) or seconds pass.
  bool WaitFor(const std::string& text, double seconds, size_t from = 0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (Shown().find(text, from) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end) return false;
      struct pollfd wait = {_fd, POLLIN, 0};
      if (poll(&wait, 1, 50) > 0) {
        char buffer[4096];
        const ssize_t got = read(_fd, buffer, sizeof buffer);
        if (got <= 0) return Shown().find(text, from) != std::string::npos;
        _shown.append(buffer, static_cast<size_t>(got));
      }
    }
    return true;
  }
  const std::string& Shown() const { return _shown; }
  // The exit status, or 128 + the signal that ended it.
  int Wait() {
    WaitFor("\x01never", 5);
    int status = 0;
    waitpid(_pid, &status, 0);
    _pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t _pid = -1;
  int _fd = -1;
  std::string _shown;
};

TEST(VorhostAtTerminal, CtrlCAtThePromptDropsTheLineAndTheSessionGoesOn) {
  Terminal terminal("");
  ASSERT_TRUE(terminal.Started());
  ASSERT_TRUE(terminal.WaitFor("vorhost> ", 20)) << terminal.Shown();
  terminal.Type("strat half typed");
  ASSERT_TRUE(terminal.WaitFor("half typed", 5)) << terminal.Shown();
  terminal.Type("\x03");
  const size_t after = terminal.Shown().size();
  ASSERT_TRUE(terminal.WaitFor("vorhost> ", 5, after)) << terminal.Shown();
  terminal.Type("\x03");  // on an empty line too
  terminal.Type("help quit\r");
  ASSERT_TRUE(terminal.WaitFor("end the session", 5)) << terminal.Shown();
  EXPECT_EQ(terminal.Shown().find("expected a verb"), std::string::npos) << terminal.Shown();
  terminal.Type("quit\r");
  EXPECT_EQ(terminal.Wait(), 0) << terminal.Shown();
}

TEST(VorhostAtTerminal, CtrlDEndsTheSession) {
  Terminal terminal("");
  ASSERT_TRUE(terminal.Started());
  ASSERT_TRUE(terminal.WaitFor("vorhost> ", 20)) << terminal.Shown();
  terminal.Type("\x04");
  EXPECT_EQ(terminal.Wait(), 0) << terminal.Shown();
}

#ifdef VORHOST_HAVE_STEP
TEST(VorhostAtTerminal, CtrlCDuringAnImportCancelsOnlyTheImport) {
  const std::string file = ::testing::TempDir() + "vorterminal-" + std::to_string(getpid()) +
                           ".step";
  VORStepAssemblyGenerator::Options options;
  // Big enough that its read takes over a second, when the progress shows, on a quick machine.
  options.parts = 20000;
  options.products = 2000;
  ASSERT_TRUE(SUCCEEDED(VORStepAssemblyGenerator(options).Write(file.c_str(), nullptr, nullptr)));
  {
    Terminal terminal("--no-cache");
    ASSERT_TRUE(terminal.Started());
    ASSERT_TRUE(terminal.WaitFor("vorhost> ", 20)) << terminal.Shown();
    terminal.Type("import " + file + "\r");
    // The progress shows once the read has taken a second: the worker is reading then.
    ASSERT_TRUE(terminal.WaitFor("vorhost: importing", 30)) << terminal.Shown();
    terminal.Type("\x03");
    EXPECT_TRUE(terminal.WaitFor("import of " + file + " cancelled", 10)) << terminal.Shown();
    EXPECT_EQ(terminal.Shown().find("expected a STEP file"), std::string::npos)
        << terminal.Shown();
    ASSERT_TRUE(terminal.WaitFor("vorhost> ", 5, terminal.Shown().find("cancelled")))
        << terminal.Shown();
    terminal.Type("quit\r");
    EXPECT_EQ(terminal.Wait(), 0) << terminal.Shown();  // the user's cancel is no bad input
  }
  std::remove(file.c_str());
}
#endif

}  // namespace
