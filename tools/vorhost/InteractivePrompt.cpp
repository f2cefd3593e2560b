/*
 * Reads lines through readline when it is built in and a terminal was given, and through getline
 * otherwise. The constructor makes that choice once, and reading, remembering and counting history
 * all follow it. An error seen by getline is kept, so that ReadFailed can tell it from a plain end
 * of input.
 */
#include "InteractivePrompt.h"

#include <stdio.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#if defined(VORHOST_HAVE_READLINE)
#include <readline/history.h>
#include <readline/readline.h>
#endif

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
#if defined(VORHOST_HAVE_READLINE)
  if (_lineEditing) {
    char* text = readline(prompt);
    if (!text) return false;
    *line = text;
    // readline hands over a malloc'ed string, which the caller has to free.
    std::free(text);
    return true;
  }
#endif
  if (_promptOut) {
    std::fputs(prompt, _promptOut);
    std::fflush(_promptOut);
  }
  char* text = nullptr;
  std::size_t capacity = 0;
  // Cleared so that an older error is not reported for this read.
  errno = 0;
  ssize_t length = getline(&text, &capacity, stdin);
  if (length < 0) {
    if (std::ferror(stdin)) _readErrno = errno ? errno : EIO;
    std::free(text);
    if (_promptOut) std::fputs("\n", _promptOut);
    return false;
  }
  // A last line without a newline keeps all its characters.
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
