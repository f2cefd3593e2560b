/*
 * Turns the words after 'serve' into the fields of ServeOptions, in one pass from left to right.
 * Each word is offered to the import settings first, then matched against the options here, and
 * what is left is a model or the script. The first bad word ends the pass with a message, and
 * fields set before it keep their values.
 */
#include "ServeOptions.h"

#include <cstdlib>
#include <string>

namespace {

// Only the text after the last dot counts, in either case: "Part.STEP" is a model, "a.step/run" is
// not, since its ending is "step/run".
bool IsModel(const std::string& arg) {
  std::string::size_type dot = arg.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = arg.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == "step" || ext == "stp";
}

}  // namespace

bool ServeOptions::Parse(const std::vector<std::string>& args, std::string* error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string name = arg;
    std::string value;
    bool hasValue = false;
    std::string::size_type equals = arg.find('=');
    // Only words starting with "--" are split, at the first '=': "--page=a=b" gives the value
    // "a=b", and a script named "x=1" stays whole.
    if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
      hasValue = true;
    }
    // Gives the option its value, from after '=' or from the next word, which i then skips. An
    // empty value fails; a next word that looks like an option is still taken as the value.
    auto take = [&]() {
      if (hasValue) return !value.empty();
      if (i + 1 >= args.size() || args[i + 1].empty()) return false;
      value = args[++i];
      return true;
    };
    bool taken = false;
    if (!imports.TakeOption(args, &i, &taken, error)) return false;
    if (taken) continue;
    if (name == "--port") {
      char* end = nullptr;
      long number = take() ? std::strtol(value.c_str(), &end, 10) : -1;
      // When take() fails, end stays null, which spots a missing value. "80x" leaves end at 'x',
      // and a number too big for long is clamped by strtol and so exceeds 65535.
      if (!end || *end || number < 0 || number > 65535) {
        *error = "expected a port number (0 to 65535) after --port";
        return false;
      }
      port = static_cast<int>(number);
    } else if (name == "--module") {
      if (!take()) {
        *error = "expected a module path after --module";
        return false;
      }
      modules.push_back(value);
    } else if (name == "--page") {
      if (!take()) {
        *error = "expected the page's folder after --page";
        return false;
      }
      pageDir = value;
    } else if (arg == "--allow-load") {
      // Flags compare the whole word, so "--allow-load=1" falls through to the unknown option
      // error.
      allowLoad = true;
    } else if (arg == "--help" || arg == "-h") {
      // Parsing goes on, so a bad word after --help is still an error.
      help = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      *error = "unknown option '" + arg + "' for serve";
      return false;
    } else if (IsModel(arg)) {
      models.push_back(arg);
    } else if (!script.empty()) {
      *error = "expected one script, found a second: '" + arg + "'";
      return false;
    } else {
      // A lone "-" also lands here, being too short for an option.
      script = arg;
    }
  }
  return true;
}

const char* ServeOptions::Usage() {
  // Static, so that the pointer returned stays valid after the call.
  static const std::string usage = std::string(
         "usage: vorhost serve [--port N] [--module PATH]... [--allow-load] [--page DIR]\n"
         "                     [--import-time-limit S] [--import-memory-limit MB] [--no-cache]\n"
         "                     [--cache-limit MB] [MODEL.step]... [SCRIPT]\n"
         "\n"
         "Runs a session behind a page on http://127.0.0.1:N/ (loopback only): the models are\n"
         "imported, the script is run (without one, 'editor Design default Select' opens the\n"
         "usual editor), then the page sends statements of the session language.\n"
         "Ctrl-C ends it, with the usual leak check. A model named by a relative path is found\n"
         "from the current folder on this command line, and beside SCRIPT in the script and on\n"
         "the page (from the current folder when there is no script), as 'vorhost SCRIPT' does.\n"
         "The session downloaded from the page names its models and modules by their absolute\n"
         "paths; 'For the checkout' names them from the current folder: save it there and replay\n"
         "it from there, in a clone anywhere; 'For tests/' from the folder tests/, where\n"
         "vorhost_add_sessions runs it as a module's CTest test as it is.\n"
         "\n"
         "  --port N        the port (default 8765; 0: any free one); the address is printed\n"
         "  --module PATH   load this module (repeatable), as for a session; when its file is\n"
         "                  built anew, it is loaded again and the session replayed on it\n"
         "  --allow-load    let the page load and unload modules and import files (loading a\n"
         "                  module runs its code): refused by default\n"
         "  --page DIR      serve the page from DIR instead of the installed one\n") +
      ImportSettings::Usage();
  return usage.c_str();
}
