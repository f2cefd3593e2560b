/*
 * Turns the words of the command line into settings for one session or a suite of them. Parse
 * walks argv once, offering each word first to --junit, then to the import settings, --module and
 * --format, and last to the plain flags; what is left and is no option becomes a script. Along the
 * way it marks the words that belong to the suite alone, so that the rest can be handed on as
 * sessionOptions. Suite reads the scripts and junit that Parse fills, so it is of use only
 * afterwards.
 */
#include "CommandLineOptions.h"

#include "SessionWords.h"

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

// A path that stat cannot read counts as no folder; a link to a folder counts as one.
bool IsFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// "--name=value" or "--name value"; false when the value is missing.
bool TakeValue(const std::string& arg, const std::string& option, int argc, const char* const* argv,
               int* i, std::string* value, bool* matched) {
  *matched = false;
  if (arg == option) {
    *matched = true;
    // The next word is taken whatever it looks like, so '--module --check' names a module
    // '--check'; it is missing only when argv ends here.
    if (*i + 1 >= argc) return false;
    *value = argv[++*i];
    return true;
  }
  // The '=' is part of the comparison, so '--junitx' does not match, while '--junit=' does and
  // yields an empty value for the caller to refuse.
  if (arg.compare(0, option.size() + 1, option + "=") == 0) {
    *matched = true;
    *value = arg.substr(option.size() + 1);
    return true;
  }
  // True with *matched false means that the word is not this option, and *i has not moved.
  return true;
}

}  // namespace

bool CommandLineOptions::Suite() const {
  return scripts.size() > 1 || !junit.empty() || (scripts.size() == 1 && IsFolder(scripts[0]));
}

// Fields are filled as the words are read and are not cleared first: a false return leaves what
// was read so far, and a second call on the same object would add to its lists.
bool CommandLineOptions::Parse(int argc, const char* const* argv, std::string* error) {
  const std::vector<std::string> args(argv, argv + argc);
  // Whatever is not a script or --junit is passed on to each session of a suite.
  std::vector<bool> passedOn(args.size(), true);
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool matched = false;
    size_t at = static_cast<size_t>(i);
    if (!TakeValue(arg, "--junit", argc, argv, &i, &value, &matched)) {
      *error = "expected a file name after --junit";
      return false;
    }
    if (matched) {
      if (value.empty()) {
        *error = "expected a file name after --junit";
        return false;
      }
      // With '--junit out.xml' as words 1 and 2, at is 1 and i is 2, so both are withheld; with
      // '--junit=out.xml' the two are equal.
      for (int k = static_cast<int>(at); k <= i; ++k) passedOn[static_cast<std::size_t>(k)] = false;
      junit = value;
      continue;
    }
    if (!imports.TakeOption(args, &at, &matched, error)) return false;
    if (matched) {
      // The import settings must leave at on the last word they used, since the loop's ++i then
      // steps past it.
      i = static_cast<int>(at);
      continue;
    }
    if (!TakeValue(arg, "--module", argc, argv, &i, &value, &matched)) {
      *error = "expected a module path after --module";
      return false;
    }
    if (matched) {
      if (value.empty()) {
        *error = "expected a module path after --module";
        return false;
      }
      modules.push_back(value);
      continue;
    }
    if (!TakeValue(arg, "--format", argc, argv, &i, &value, &matched)) {
      *error = "expected 'text' or 'jsonl' after --format";
      return false;
    }
    if (matched) {
      if (value == "text") {
        format = TranscriptPrinter::Text;
      } else if (value == "jsonl") {
        format = TranscriptPrinter::Jsonl;
      } else {
        *error =
            "expected 'text' or 'jsonl' after --format, found '" + SessionWords::Shown(value) + "'";
        return false;
      }
      continue;
    }
    if (arg == "--check") {
      check = true;
    } else if (arg == "--prompt") {
      prompt = true;
    } else if (arg == "--help" || arg == "-h") {
      help = true;
    } else if (arg == "--version") {
      version = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      *error = "unknown option '" + SessionWords::Shown(arg) + "'";
      return false;
    } else {
      // A lone '-' arrives here too, because the option test above needs more than one character.
      passedOn[static_cast<std::size_t>(i)] = false;
      if (scripts.empty()) script = arg;
      scripts.push_back(arg);
    }
  }
  // Starts at 1 to leave out the program name. From '--check a.vor --junit=r.xml b.vor' just
  // '--check' remains.
  for (std::size_t k = 1; k < args.size(); ++k)
    if (passedOn[k]) sessionOptions.push_back(args[k]);
  // Has to wait for the whole line, since a later script or --junit can still make it a suite.
  // With --junit even a single '-' is refused.
  if (Suite()) {
    for (const std::string& given : scripts) {
      if (given == "-") {
        *error = "expected script files or folders to run as sessions, found '-' among them";
        return false;
      }
    }
  }
  return true;
}

const char* CommandLineOptions::Usage() {
  // Static, so that the returned pointer stays valid after the call.
  static const std::string usage = std::string(
         "usage: vorhost [--module PATH]... [--check] [--format text|jsonl] [--prompt]\n"
         "               [--import-time-limit S] [--import-memory-limit MB] [--no-cache]\n"
         "               [--cache-limit MB] [SCRIPT|-]\n"
         "       vorhost [options] [--junit FILE] SCRIPT|FOLDER...   (several sessions)\n"
         "       vorhost serve [--port N] [MODEL.step]... [SCRIPT]   (the session behind a page;\n"
         "                     'vorhost serve --help' for more)\n"
         "\n"
         "Loads modules into the reference host and runs a command session: from SCRIPT, from\n"
         "standard input with '-', or at a prompt when no script is given on a terminal. Given\n"
         "several scripts, a folder (its .vor files, sorted, folders within too) or --junit, it\n"
         "runs each session in a vorhost of its own, prints a line for each and a summary.\n"
         "\n"
         "  --module PATH   load this module (repeatable); a bare name N finds libN.so beside\n"
         "                  vorhost. Without it, the plug-in libVORImmZEPGenCmd.so beside vorhost\n"
         "  --check         stop at the first unmet expectation, with exit status 1\n"
         "  --junit FILE    write a JUnit XML report of the sessions run to FILE\n"
         "  --format F      transcript as 'text' (default) or 'jsonl', one JSON object a line\n"
         "  --prompt        read standard input (no script, or '-') line by line as at the\n"
         "                  prompt, a bad line reported and the session going on, even when it\n"
         "                  is not a terminal; the exit status still says there was one (2)\n"
         "  --help          show this text\n"
         "  --version       show the version\n") + ImportSettings::Usage() + std::string(
         "\n"
         "Exit status: 0 all went well; 1 an expectation was not met; 2 bad input (a syntax\n"
         "error, an unknown name, a module that does not load, a script that cannot be read);\n"
         "3 the transcript could not be written. The session language is described in\n"
         "docs/sessions.md; at the prompt, type 'help'.\n");
  return usage.c_str();
}
