#ifndef ImportProgressLine_h
#define ImportProgressLine_h

#include <chrono>
#include <cstdio>
#include <string>

// A read's progress as a person follows it, once the read has taken a second: the phase, its
// share done, the time it should still take and the time so far. At a terminal it is one line,
// rewritten in place at most five times a second and cleared at the end; elsewhere (a log, a
// pipe) a plain line when a phase begins and at most one every ten seconds in between. A read
// that succeeded says how long it took.
class ImportProgressLine {
 public:
  // out: borrowed; terminal: whether out is one, columns its width (0: unknown). At a terminal
  // the line fits in its width, the file's name shortened from its start, so that rewriting it
  // never leaves a wrapped row behind.
  ImportProgressLine(const std::string& file, std::FILE* out, bool terminal, int columns = 0);

  // An importer's progress function (context: this line).
  static void Report(void* context, double done, const char* phase);
  // The same at a given time since the read began (the tests' clock).
  void ReportAt(double seconds, double done, const char* phase);
  // The read ended: at a terminal the line is cleared; a read that succeeded says so.
  void Finish(bool succeeded);
  void FinishAt(double seconds, bool succeeded);

 private:
  double Now() const;
  std::string Text(double seconds, double done) const;

  std::string _file;
  std::FILE* _out;
  bool _terminal;
  int _columns;
  std::chrono::steady_clock::time_point _start;
  std::string _phase;
  double _phaseStart = 0.0;
  double _lastShown = -1.0;  // when a line was last shown; -1: none yet
  bool _pending = false;     // a line stands at the terminal, without its newline
};

#endif
