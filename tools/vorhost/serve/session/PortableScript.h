#ifndef PortableScript_h
#define PortableScript_h

#include <string>
#include <vector>

struct SessionStatement;

// A session recorded by serve made to replay elsewhere: in the journal an import names its file
// by its absolute path (whatever folder it was typed against); in the script given out, that
// path is relative to a folder the user chooses, and the modules serve loaded are load lines
// that work from there. Saved in that folder and replayed from it, the script finds the models
// and modules of a checkout in any other place.
class PortableScript {
 public:
  // path made absolute against base (the current folder when base is ""), symbolic links and
  // dots resolved when it exists.
  static std::string Absolute(const std::string& path, const std::string& base);
  // The path of file (absolute) seen from folder (absolute): "../models/a.step".
  static std::string Relative(const std::string& folder, const std::string& file);

  // The journal's line for a statement that ran, relative imports resolved against base.
  static std::string JournalLine(const SessionStatement& statement, const std::string& base);
  // script with each import of an absolute path named relative to folder.
  static std::string Rewrite(const std::string& script, const std::string& folder);
  // 'load' lines for the modules given with --module, relative to folder (absolute when folder
  // is ""); the plug-in (defaultModule), which a replay loads by itself, is left out.
  static std::string LoadLines(const std::vector<std::string>& modules, const std::string& folder,
                               const std::string& defaultModule);
};

#endif
