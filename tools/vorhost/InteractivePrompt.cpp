#include "InteractivePrompt.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#if defined(VORHOST_HAVE_READLINE)
#include <readline/history.h>
#include <readline/readline.h>
#endif

bool InteractivePrompt::ReadLine(const char* prompt, std::string* line) {
#if defined(VORHOST_HAVE_READLINE)
  char* text = readline(prompt);
  if (!text) return false;
  *line = text;
  std::free(text);
  return true;
#else
  std::fputs(prompt, stdout);
  std::fflush(stdout);
  if (!std::getline(std::cin, *line)) {
    std::fputs("\n", stdout);
    return false;
  }
  return true;
#endif
}

void InteractivePrompt::Remember(const std::string& line) {
#if defined(VORHOST_HAVE_READLINE)
  add_history(line.c_str());
#else
  (void)line;
#endif
}
