/*
 * Polls the files with stat on one thread and compares each look with the state last reported.
 * Stop sets the flag under the mutex, wakes the thread and joins it, so it must not be called from
 * within the changed callback.
 */
#include "ModuleWatcher.h"

#include <sys/stat.h>

#include <chrono>

bool ModuleWatcher::Seen::operator==(const Seen& other) const {
  return exists == other.exists && size == other.size && inode == other.inode &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

ModuleWatcher::ModuleWatcher(const std::vector<std::string>& files, Changed changed, int pollMs)
    : _changed(std::move(changed)), _pollMs(pollMs) {
  // The look taken here is the baseline: a file already present is not reported until it differs,
  // while a missing one is reported once it appears and settles.
  for (const std::string& file : files) _watched.push_back(Watched{file, Look(file), Seen(), 0});
}

ModuleWatcher::~ModuleWatcher() {
  Stop();
}

void ModuleWatcher::Start() {
  if (_watched.empty() || _thread.joinable()) return;
  _thread = std::thread([this] { Run(); });
}

void ModuleWatcher::Stop() {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _stopping = true;
  }
  _wake.notify_all();
  if (_thread.joinable()) _thread.join();
}

ModuleWatcher::Seen ModuleWatcher::Look(const std::string& file) {
  Seen seen;
  struct stat info;
  if (stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return seen;
  seen.exists = true;
  seen.size = info.st_size;
  seen.modified = info.st_mtim;
  seen.inode = info.st_ino;
  return seen;
}

void ModuleWatcher::Run() {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(_mutex);
      _wake.wait_for(lock, std::chrono::milliseconds(_pollMs), [this] { return _stopping; });
      if (_stopping) return;
    }
    for (Watched& watched : _watched) {
      const Seen now = Look(watched.file);
      // A missing file restarts the count but leaves loaded alone, so one that comes back
      // identical is not reported.
      if (now == watched.loaded || !now.exists) {
        watched.stable = 0;
        continue;
      }
      // Two looks alike in a row: the build is done with it.
      watched.stable = now == watched.pending ? watched.stable + 1 : 0;
      watched.pending = now;
      // The first differing look gives 0, the next two alike 1 and 2, so at 300 ms a report comes
      // about 600 ms after the change is first seen.
      if (watched.stable < 2) continue;
      watched.loaded = now;
      watched.stable = 0;
      _changed(watched.file);
    }
  }
}
