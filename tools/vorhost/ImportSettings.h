#ifndef ImportSettings_h
#define ImportSettings_h

#include <string>
#include <vector>

// How vorhost reads STEP files: in a worker process of its own under a time and a memory limit,
// with the results kept in the user's cache folder. Shared by a session's and serve's command
// lines.
struct ImportSettings {
  double timeLimitSeconds = 120.0;  // --import-time-limit S: without progress (0: none)
  long memoryLimitMegabytes = -1;   // --import-memory-limit MB (0: none; -1: half the machine's)
  bool useCache = true;             // --no-cache
  long cacheLimitMegabytes = 2048;  // --cache-limit MB

  // Takes the option at args[*i] when it is one of the above (moving *i past its value): true
  // with *taken set; false with *error for a bad or missing value.
  bool TakeOption(const std::vector<std::string>& args, size_t* i, bool* taken, std::string* error);
  // The options' lines for a usage text.
  static const char* Usage();
  // The memory limit in force: the one given, else half of the machine's memory.
  long EffectiveMemoryLimit() const;
};

#endif
