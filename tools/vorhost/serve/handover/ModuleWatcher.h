#ifndef ModuleWatcher_h
#define ModuleWatcher_h

#include <sys/types.h>

#include <condition_variable>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Watches module files on a thread of its own and says when one was built anew: its size, time
// or file changed, and then stayed as it is for a moment (a linker that is still writing it is
// waited for). A file that is gone is waited for until it is back.
class ModuleWatcher {
 public:
  typedef std::function<void(const std::string& file)> Changed;

  // files: the paths to watch; changed: called on the watcher's thread, one file at a time.
  ModuleWatcher(const std::vector<std::string>& files, Changed changed, int pollMs = 300);
  ~ModuleWatcher();
  ModuleWatcher(const ModuleWatcher&) = delete;
  ModuleWatcher& operator=(const ModuleWatcher&) = delete;

  void Start();
  // Ends the thread; no call of changed is running or will come after it returns.
  void Stop();

 private:
  struct Seen {
    bool exists = false;
    off_t size = 0;
    timespec modified{};
    ino_t inode = 0;
    bool operator==(const Seen& other) const;
  };
  static Seen Look(const std::string& file);
  void Run();

  struct Watched {
    std::string file;
    Seen loaded;   // as it was when last taken
    Seen pending;  // as it was at the last look, while it differs from loaded
    int stable = 0;
  };
  std::vector<Watched> _watched;
  Changed _changed;
  int _pollMs;
  std::thread _thread;
  std::mutex _mutex;
  std::condition_variable _wake;
  bool _stopping = false;
};

#endif
