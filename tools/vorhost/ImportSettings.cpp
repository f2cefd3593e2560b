/*
 * Turns the import options of a command line into settings and works out the memory limit that
 * applies. The caller walks its arguments and offers them to TakeOption one by one; an argument
 * that is not an import option comes back untaken, without an error, for the caller to handle. The
 * fields keep their defaults until an option overwrites them, and a repeated option overwrites the
 * earlier value. EffectiveMemoryLimit asks the system for its memory only when the command line
 * gave no limit.
 */
#include "ImportSettings.h"

#include <unistd.h>

#include <cstdlib>

bool ImportSettings::TakeOption(const std::vector<std::string>& args, size_t* i, bool* taken,
                                std::string* error) {
  const std::string& arg = args[*i];
  std::string name = arg;
  std::string value;
  bool hasValue = false;
  const std::string::size_type equals = arg.find('=');
  // Both spellings are accepted: '--cache-limit=512' splits here into name and value,
  // '--cache-limit 512' takes its value from the next argument further down.
  if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
    name = arg.substr(0, equals);
    value = arg.substr(equals + 1);
    hasValue = true;
  }
  *taken = false;
  // The flag takes no value, so '--no-cache=1' does not match here or below and goes back to the
  // caller untaken.
  if (name == "--no-cache" && !hasValue) {
    *taken = true;
    useCache = false;
    return true;
  }
  const bool seconds = name == "--import-time-limit";
  const bool memory = name == "--import-memory-limit";
  const bool cache = name == "--cache-limit";
  if (!seconds && !memory && !cache) return true;
  *taken = true;
  if (!hasValue) {
    if (*i + 1 >= args.size()) {
      *error = "expected a number after " + name;
      return false;
    }
    value = args[++*i];
  }
  char* end = nullptr;
  const double number = std::strtod(value.c_str(), &end);
  // The whole value must be a number: '10s' stops strtod at the 's' and is refused. The test is
  // written as !(number >= 0) because NaN fails every comparison, and the upper bound refuses
  // infinity and keeps the casts to long below in range.
  if (value.empty() || !end || *end || !(number >= 0) || number > 1e9) {
    *error = "expected a number (0 or more) after " + name + ", found '" + value + "'";
    return false;
  }
  if (seconds) timeLimitSeconds = number;
  if (memory) memoryLimitMegabytes = static_cast<long>(number);
  if (cache) cacheLimitMegabytes = static_cast<long>(number);
  return true;
}

const char* ImportSettings::Usage() {
  return "  --import-time-limit S\n"
         "                  end a STEP import that makes no progress for S seconds (default\n"
         "                  120; 0: no limit); a big file that progresses takes what it needs\n"
         "  --import-memory-limit MB\n"
         "                  the memory an import's worker may take (default: half of the\n"
         "                  machine's; 0: no limit)\n"
         "  --no-cache      read every STEP file anew; without it what an import read is kept\n"
         "                  in $XDG_CACHE_HOME/vorhost (else ~/.cache/vorhost) and an\n"
         "                  unchanged file opens from there\n"
         "  --cache-limit MB\n"
         "                  the cache's size (default 2048); the least recently used go first\n";
}

long ImportSettings::EffectiveMemoryLimit() const {
  // Zero passes through as 'no limit'; only a negative value means that none was given.
  if (memoryLimitMegabytes >= 0) return memoryLimitMegabytes;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  // Multiplied as double, so that the byte count cannot overflow a 32-bit long: 4194304 pages of
  // 4096 bytes are 16384 MB, which gives 8192. A zero returned above, when the system does not
  // tell, means no limit.
  return static_cast<long>(static_cast<double>(pages) * pageSize / (2.0 * 1024 * 1024));
}
