/*
 * Gathers session scripts and runs each in a child process, one after the other. Collect turns
 * names and folders into a flat list; RunAll passes each entry to Run, prints a result line and
 * stores the outcome. Run spawns the program with both output streams on pipes, drains them
 * through ReadBoth, reaps the child and only then derives the status and the first error. Status
 * and Summary are computed from the stored outcomes, so they mean something only after RunAll.
 */
#include "SessionSuite.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

// POSIX leaves it to the program to declare this; Run passes it on so that a session inherits the
// suite's environment.
extern char** environ;

namespace {

// What a session's output keeps: enough to read, not a runaway transcript.
const std::size_t kKeptOutput = 1u << 20;

// The size test comes first because the subtraction would wrap around for a text shorter than end.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Walks depth first, with files and subfolders sorted together at each level, since readdir
// promises no order. A folder holding d.vor, a.vor and b/c.vor yields a.vor, b/c.vor, d.vor. A
// folder that cannot be opened adds nothing.
void CollectFolder(const std::string& folder, std::vector<std::string>* found) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  // Closed before the recursion below, so deep nesting does not hold one open directory per level.
  closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = folder + (EndsWith(folder, "/") ? "" : "/") + name;
    struct stat info;
    // stat follows symbolic links, so a linked script counts as a file; an entry that cannot be
    // examined, such as a dangling link, is passed over.
    if (stat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode))
      CollectFolder(path, found);
    else if (S_ISREG(info.st_mode) && EndsWith(name, ".vor"))
      found->push_back(path);
  }
}

// Reads both pipes until the session closes them.
void ReadBoth(int out, int err, std::string* transcript, std::string* errors) {
  // Both pipes are watched together: reading one to its end first could deadlock, with the session
  // blocked on writing to the other once that is full.
  pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  std::string* into[2] = {transcript, errors};
  int open = 2;
  char buffer[16384];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || !fds[k].revents) continue;
      const ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
      if (n > 0) {
        // Past the limit the data is still read but dropped, so the session never blocks on a full
        // pipe. The size is tested before the append, so a string can end at most one buffer over:
        // 1048575 + 16384 bytes.
        if (into[k]->size() < kKeptOutput) into[k]->append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // poll ignores a negative descriptor, which retires this pipe while the other goes on. The
      // descriptor itself is closed by Run.
      fds[k].fd = -1;
      --open;
    }
  }
}

}  // namespace

SessionSuite::SessionSuite(const std::string& vorhost, const std::vector<std::string>& options)
    : _vorhost(vorhost), _options(options) {}

bool SessionSuite::Collect(const std::vector<std::string>& given, std::vector<std::string>* scripts,
                           std::string* error) {
  for (const std::string& name : given) {
    struct stat info;
    if (stat(name.c_str(), &info) != 0) {
      *error = "expected a script or a folder of them, found no '" + name + "'";
      return false;
    }
    if (!S_ISDIR(info.st_mode)) {
      scripts->push_back(name);
      continue;
    }
    // scripts may already hold entries from earlier names, so an empty folder is recognised by the
    // list not having grown.
    const std::size_t before = scripts->size();
    CollectFolder(name, scripts);
    if (scripts->size() == before) {
      *error = "expected .vor scripts in the folder '" + name + "', found none";
      return false;
    }
  }
  return true;
}

SessionSuite::Outcome SessionSuite::Run(const std::string& script) const {
  Outcome outcome;
  outcome.script = script;
  std::vector<std::string> args;
  args.push_back(_vorhost);
  args.insert(args.end(), _options.begin(), _options.end());
  // A script whose name starts with '-' is still a script.
  args.push_back(script[0] == '-' ? "./" + script : script);
  // These pointers refer into the strings of args, which must stay unchanged until the spawn. The
  // list ends with a null, as posix_spawn requires.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(&arg[0]);
  argv.push_back(nullptr);

  int out[2];
  int err[2];
  // Close-on-exec keeps the original pipe ends out of the session; the copies made by dup2 lack
  // the flag and survive as its stdout and stderr.
  if (pipe2(out, O_CLOEXEC) != 0) {
    outcome.status = 2;
    outcome.message = std::string("expected a pipe for the session: ") + std::strerror(errno);
    return outcome;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    outcome.status = 2;
    outcome.message = std::string("expected a pipe for the session: ") + std::strerror(errno);
    return outcome;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  // A session reads its script, never the suite's input.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  const auto started = std::chrono::steady_clock::now();
  pid_t pid = 0;
  // The error number is the return value, not errno, hence strerror(spawned) below.
  const int spawned = posix_spawn(&pid, _vorhost.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The suite's own write ends must go before ReadBoth, or the pipes would never report end of
  // file.
  close(out[1]);
  close(err[1]);
  if (spawned == 0) ReadBoth(out[0], err[0], &outcome.transcript, &outcome.errors);
  close(out[0]);
  close(err[0]);
  if (spawned != 0) {
    outcome.status = 2;
    outcome.message = "expected to run " + _vorhost + ": " + std::strerror(spawned);
    return outcome;
  }
  int wait = 0;
  // Waits only after the output is drained, since a session stuck on a full pipe would never exit.
  // An interrupted wait is retried.
  while (waitpid(pid, &wait, 0) < 0 && errno == EINTR) {
  }
  outcome.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (WIFSIGNALED(wait)) {
    outcome.status = 2;
    outcome.message = "the session crashed (signal " + std::to_string(WTERMSIG(wait)) + ", " +
                      strsignal(WTERMSIG(wait)) + ")";
    return outcome;
  }
  outcome.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : 2;
  if (outcome.status == 0) return outcome;
  // The first error line: "SCRIPT:LINE:COLUMN: message", or whatever the session said.
  const std::string first = outcome.errors.substr(0, outcome.errors.find('\n'));
  // Built from args.back() rather than script, so that it includes the "./" put before a name
  // starting with '-'.
  const std::string place = args.back() + ":";
  if (first.compare(0, place.size(), place) == 0) {
    char* end = nullptr;
    const long line = std::strtol(first.c_str() + place.size(), &end, 10);
    const std::size_t colon = first.find(": ", place.size());
    if (end && *end == ':' && line > 0 && colon != std::string::npos) {
      outcome.line = static_cast<int>(line);
      outcome.message = first.substr(colon + 2);
    }
  }
  if (outcome.message.empty())
    outcome.message = first.empty() ? "exit status " + std::to_string(outcome.status) : first;
  return outcome;
}

void SessionSuite::RunAll(const std::vector<std::string>& scripts, std::FILE* out) {
  const auto started = std::chrono::steady_clock::now();
  std::size_t width = 0;
  // Room for the longest name and the line of a failure after it.
  for (const std::string& script : scripts) width = std::max(width, script.size() + 5);
  // The cap limits padding, not names: a longer place is printed whole and merely pushes its time
  // to the right.
  width = std::min<std::size_t>(width, 64);
  for (const std::string& script : scripts) {
    Outcome outcome = Run(script);
    const char* word = outcome.status == 0 ? "PASS " : outcome.status == 1 ? "FAIL " : "ERROR";
    std::string place = script;
    if (outcome.line) place += ":" + std::to_string(outcome.line);
    std::fprintf(out, "%s %-*s %6.2f s\n", word, static_cast<int>(width), place.c_str(),
                 outcome.seconds);
    if (outcome.status != 0) {
      // What the session said, under its line: the reader need not run it again to see why.
      std::string said = outcome.errors.empty() ? outcome.message + "\n" : outcome.errors;
      int lines = 0;
      // Shows at most 20 lines. A final newline puts at on said.size(), so no empty line is
      // printed after it.
      for (std::size_t at = 0; at < said.size() && lines < 20; ++lines) {
        std::size_t end = said.find('\n', at);
        if (end == std::string::npos) end = said.size();
        std::fprintf(out, "      %s\n", said.substr(at, end - at).c_str());
        at = end + 1;
      }
    }
    std::fflush(out);
    _outcomes.push_back(std::move(outcome));
  }
  // Must be set before Summary, which prints it.
  _seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::fprintf(out, "%s\n", Summary().c_str());
  std::fflush(out);
}

// The order of outcomes does not matter: 1 replaces only 0, and anything above 1 gives 2. Statuses
// 1, 3, 0 and 0, 3, 1 both yield 2.
int SessionSuite::Status() const {
  int status = 0;
  for (const Outcome& outcome : _outcomes) {
    if (outcome.status == 1 && status == 0) status = 1;
    if (outcome.status > 1) status = 2;
  }
  return status;
}

std::string SessionSuite::Summary() const {
  int passed = 0;
  int failed = 0;
  int errors = 0;
  for (const Outcome& outcome : _outcomes) {
    if (outcome.status == 0)
      ++passed;
    else if (outcome.status == 1)
      ++failed;
    else
      ++errors;
  }
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f s", _seconds);
  std::string summary = std::to_string(passed) + " passed, " + std::to_string(failed) + " failed";
  // Errors are mentioned only when there are some, as in "3 passed, 1 failed, 2 errors in 4.2 s".
  if (errors) summary += ", " + std::to_string(errors) + (errors == 1 ? " error" : " errors");
  return summary + " in " + seconds;
}
