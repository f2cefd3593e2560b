#ifndef ServeOptions_h
#define ServeOptions_h

#include <string>
#include <vector>

#include "ImportSettings.h"

// What 'vorhost serve' was asked to do on its command line.
class ServeOptions {
 public:
  // Reads the words after 'serve'. False with *error set for an unknown option, a bad value or a
  // second script.
  bool Parse(const std::vector<std::string>& args, std::string* error);
  static const char* Usage();

  int port = 8765;                   // 0: any free port
  std::vector<std::string> modules;  // --module, in order; empty: the plug-in beside vorhost
  std::vector<std::string> models;   // STEP files to import, in order
  std::string script;                // run first; "" none
  std::string pageDir;               // --page: the page's files; "" the installed ones
  bool allowLoad = false;            // --allow-load: the page may load, unload and import
  ImportSettings imports;            // --no-cache, --import-time-limit...
  std::string importWorker;          // the program that reads STEP files; "" in this process
  bool help = false;
  // No --module loads the plug-in beside vorhost; false loads no module at all (the fuzz target,
  // whose build has no plug-in).
  bool defaultModule = true;
};

#endif
