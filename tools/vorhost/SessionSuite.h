#ifndef SessionSuite_h
#define SessionSuite_h

#include <cstdio>
#include <string>
#include <vector>

// Several sessions, each run by a vorhost of its own, so that every one starts from a fresh host
// and a module that crashes or leaks in one ends only that one. Prints a line for each session
// (with its error lines under a failure) and a summary: "12 passed, 1 failed in 3.4 s".
class SessionSuite {
 public:
  struct Outcome {
    std::string script;
    int status = 0;  // vorhost's exit status; 2 for a session that crashed
    double seconds = 0;
    int line = 0;         // of the first error, when it names one
    std::string message;  // the first error, without its place; "" when it passed
    std::string errors;   // everything the session wrote to its error stream
    std::string transcript;
  };

  // vorhost: the program run for each session, with options before the script.
  SessionSuite(const std::string& vorhost, const std::vector<std::string>& options);

  // The sessions named: files as given, then each folder's .vor files (folders within too),
  // sorted. False with *error set for a name that is neither, or a folder with none.
  static bool Collect(const std::vector<std::string>& given, std::vector<std::string>* scripts,
                      std::string* error);

  // Runs them in order, printing to out as each ends; the outcomes are kept.
  void RunAll(const std::vector<std::string>& scripts, std::FILE* out);
  const std::vector<Outcome>& Outcomes() const { return _outcomes; }
  double Seconds() const { return _seconds; }
  // 0 when every session passed; 1 when one or more had an unmet expectation and none worse;
  // else 2.
  int Status() const;
  std::string Summary() const;

 private:
  Outcome Run(const std::string& script) const;

  std::string _vorhost;
  std::vector<std::string> _options;
  std::vector<Outcome> _outcomes;
  double _seconds = 0;
};

#endif
