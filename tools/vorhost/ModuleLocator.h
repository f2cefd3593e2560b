#ifndef ModuleLocator_h
#define ModuleLocator_h

#include <string>

// Finds modules: a path is taken as it is; a bare name is looked for beside vorhost, where the
// build and an install put the plug-in (the executable's folder, then ../lib next to it).
class ModuleLocator {
 public:
  // The name of the plug-in that vorhost loads when no module is given.
  static const char* DefaultModuleName();  // "VORImmZEPGenCmd"

  // The folder of the running executable (from /proc/self/exe); "" when it cannot be read.
  static std::string ExecutableDirectory();
  // The running executable's own path; "" when it cannot be read.
  static std::string ExecutablePath();

  // The file for module: a module containing '/' is a path and is returned as it is; a name N
  // (or N.so, libN.so) gives the first existing libN.so beside vorhost. "" when nothing exists,
  // with *looked (if not null) listing the places tried.
  static std::string Find(const std::string& module, std::string* looked);

  // The name under which a session refers to a module file: "path/libN.so.1" gives "N".
  static std::string NameOf(const std::string& path);
};

#endif
