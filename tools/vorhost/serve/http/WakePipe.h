#ifndef WakePipe_h
#define WakePipe_h

#include <string>

// A pipe that wakes a thread waiting in poll: the thread polls ReadEnd() beside its sockets, any
// thread writes a byte with Wake(). Not locked: its owner guards Wake against Close.
class WakePipe {
 public:
  WakePipe() = default;
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;
  ~WakePipe() { Close(); }

  // false with the reason in *error (who is to be woken names the pipe in it).
  bool Open(const char* whom, std::string* error);
  bool IsOpen() const { return _ends[1] >= 0; }
  int ReadEnd() const { return _ends[0]; }
  // A full pipe means a wake is pending already.
  void Wake();
  // Takes every pending wake, so that the next poll waits again.
  void Drain();
  void Close();

 private:
  int _ends[2] = {-1, -1};
};

#endif
