#ifndef ServeMain_h
#define ServeMain_h

#include <string>
#include <vector>

// 'vorhost serve': the session behind a page. The calling thread becomes the host thread.
class ServeMain {
 public:
  // args: the words after 'serve'. The exit status, as for a session.
  static int Run(const std::vector<std::string>& args);
  // The page's folder: share/vorhost/page beside the executable's folder, as the build and an
  // install lay it out; "" when it is not there.
  static std::string InstalledPageDirectory();
};

#endif
