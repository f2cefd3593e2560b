#include "InteractivePrompt.h"

#include <signal.h>
#include <stdio.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#if defined(VORHOST_HAVE_READLINE)
#include <readline/history.h>
#include <readline/readline.h>
#endif

namespace {

volatile sig_atomic_t interrupted = 0;

// Ctrl-C at the prompt drops the line typed so far and asks for a new one; ending the session
// is Ctrl-D or 'quit'. With readline, readline catches the signal, tidies the terminal and passes
// it on here from its own loop, where the line can be dropped.
void OnInterrupt(int) {
  interrupted = 1;
#if defined(VORHOST_HAVE_READLINE)
  if (rl_outstream) std::fputs("\n", rl_outstream);
  rl_on_new_line();
  rl_replace_line("", 0);
  rl_redisplay();
#endif
}

// SIGINT handled by OnInterrupt while the prompt waits for a line; the handler before comes back
// once it has one (a running command or an import has its own).
class InterruptClearsTheLine {
 public:
  explicit InterruptClearsTheLine(bool active) : _installed(false) {
    if (!active) return;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = &OnInterrupt;
    sigemptyset(&action.sa_mask);
    _installed = sigaction(SIGINT, &action, &_before) == 0;
  }
  ~InterruptClearsTheLine() {
    if (_installed) sigaction(SIGINT, &_before, nullptr);
  }
  InterruptClearsTheLine(const InterruptClearsTheLine&) = delete;
  InterruptClearsTheLine& operator=(const InterruptClearsTheLine&) = delete;

 private:
  bool _installed;
  struct sigaction _before;
};

}  // namespace

InteractivePrompt::InteractivePrompt(std::FILE* promptOut)
    : _promptOut(promptOut), _lineEditing(false), _readErrno(0) {
#if defined(VORHOST_HAVE_READLINE)
  if (_promptOut) {
    _lineEditing = true;
    rl_instream = stdin;
    rl_outstream = _promptOut;
    stifle_history(kHistoryLimit);
  }
#endif
}

bool InteractivePrompt::ReadLine(const char* prompt, std::string* line) {
  // Only at a terminal: a program that drives vorhost through a pipe ends it with SIGINT.
  InterruptClearsTheLine interrupt(_promptOut != nullptr);
#if defined(VORHOST_HAVE_READLINE)
  if (_lineEditing) {
    char* text = readline(prompt);
    if (!text) return false;
    *line = text;
    std::free(text);
    return true;
  }
#endif
  char* text = nullptr;
  std::size_t capacity = 0;
  ssize_t length;
  for (;;) {
    if (_promptOut) {
      std::fputs(prompt, _promptOut);
      std::fflush(_promptOut);
    }
    interrupted = 0;
    errno = 0;
    length = getline(&text, &capacity, stdin);
    // Interrupted (no SA_RESTART): what was typed is dropped, and the prompt comes again.
    if (length >= 0 || !interrupted) break;
    clearerr(stdin);
    if (_promptOut) std::fputs("\n", _promptOut);
  }
  if (length < 0) {
    if (std::ferror(stdin)) _readErrno = errno ? errno : EIO;
    std::free(text);
    if (_promptOut) std::fputs("\n", _promptOut);
    return false;
  }
  if (length > 0 && text[length - 1] == '\n') --length;
  line->assign(text, static_cast<std::size_t>(length));
  std::free(text);
  return true;
}

void InteractivePrompt::Remember(const std::string& line) {
#if defined(VORHOST_HAVE_READLINE)
  if (_lineEditing) add_history(line.c_str());
#else
  (void)line;
#endif
}

bool InteractivePrompt::ReadFailed(std::string* error) const {
  if (_readErrno && error) *error = std::strerror(_readErrno);
  return _readErrno != 0;
}

int InteractivePrompt::HistorySize() const {
#if defined(VORHOST_HAVE_READLINE)
  return _lineEditing ? history_length : 0;
#else
  return 0;
#endif
}
