#include "PortableScript.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "SessionParser.h"
#include "SessionStatement.h"

namespace {

// Empty parts vanish, so "/a//b/" and "a/b" both give a and b; a leading slash leaves no trace.
std::vector<std::string> Parts(const std::string& path) {
  std::vector<std::string> parts;
  std::string::size_type at = 0;
  while (at <= path.size()) {
    std::string::size_type end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    if (end > at) parts.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

// 'load' takes a word with a slash as a path: a module in the folder itself keeps "./".
std::string Loadable(const std::string& path) {
  return path.find('/') == std::string::npos ? "./" + path : path;
}

std::string ImportText(const std::string& file, const std::string& name) {
  return "import " + file + (name.empty() ? "" : " as " + name);
}

}  // namespace

std::string PortableScript::Absolute(const std::string& path, const std::string& base) {
  std::string joined = path;
  if (path.empty() || path[0] != '/') {
    std::string folder = base;
    if (folder.empty()) {
      char here[PATH_MAX];
      folder = getcwd(here, sizeof here) ? here : ".";
    }
    joined = folder + "/" + path;
  }
  char* resolved = realpath(joined.c_str(), nullptr);
  if (!resolved) {
    // A file not there (yet): its dots are resolved by name, so that it is seen from a folder
    // as the one it will be.
    std::vector<std::string> kept;
    for (const std::string& part : Parts(joined)) {
      if (part == "..") {
        if (!kept.empty()) kept.pop_back();
      } else if (part != ".") {
        kept.push_back(part);
      }
    }
    std::string named;
    for (const std::string& part : kept) named += "/" + part;
    return named.empty() ? "/" : named;
  }
  std::string absolute = resolved;
  std::free(resolved);
  return absolute;
}

// Compares text only, so both paths must start from the same root and be resolved alike. From
// /a/b/c to /a/d/e.glb the common part is a, giving "../../d/e.glb".
std::string PortableScript::Relative(const std::string& folder, const std::string& file) {
  const std::vector<std::string> from = Parts(folder);
  const std::vector<std::string> to = Parts(file);
  std::size_t common = 0;
  while (common < from.size() && common < to.size() && from[common] == to[common]) ++common;
  std::string relative;
  for (std::size_t i = common; i < from.size(); ++i) relative += "../";
  for (std::size_t i = common; i < to.size(); ++i)
    relative += to[i] + (i + 1 < to.size() ? "/" : "");
  // Nothing is left when both paths are the same.
  return relative.empty() ? "." : relative;
}

std::string PortableScript::JournalLine(const SessionStatement& statement,
                                        const std::string& base) {
  // A module by its path is a file the session names, as an import's is; a bare name is found
  // beside vorhost wherever it runs.
  if (statement.verb == SessionVerb::Load && statement.name.find('/') != std::string::npos)
    return "load " + Absolute(statement.name, base);
  if (statement.verb != SessionVerb::Import) return statement.source;
  return ImportText(Absolute(statement.file, base), statement.name);
}

std::string PortableScript::Rewrite(const std::string& script, const std::string& folder) {
  std::string out;
  out.reserve(script.size());
  std::string::size_type at = 0;
  while (at < script.size()) {
    std::string::size_type end = script.find('\n', at);
    if (end == std::string::npos) end = script.size();
    const std::string line = script.substr(at, end - at);
    SessionStatement statement;
    std::string error;
    const bool file = line.compare(0, 8, "import /") == 0 || line.compare(0, 6, "load /") == 0;
    if (file && SessionParser::ParseLine(line, 0, &statement, &error) == SessionParser::Parsed &&
        statement.verb == SessionVerb::Import)
      out += ImportText(Relative(folder, statement.file), statement.name);
    else if (file && statement.verb == SessionVerb::Load)
      out += "load " + Loadable(Relative(folder, statement.name));
    else
      out += line;
    if (end < script.size()) out += '\n';
    at = end + 1;
  }
  return out;
}

std::string PortableScript::LoadLines(const std::vector<std::string>& modules,
                                      const std::string& folder, const std::string& defaultModule) {
  std::string lines;
  for (const std::string& module : modules) {
    const std::string::size_type slash = module.rfind('/');
    const std::string file = slash == std::string::npos ? module : module.substr(slash + 1);
    // The plug-in by its name, or its file (libNAME.so, versioned or not).
    const std::string library = "lib" + defaultModule + ".so";
    if (file == defaultModule || file.compare(0, library.size(), library) == 0) continue;
    // A bare name is found beside vorhost wherever it runs; a path is seen from the folder, or
    // kept absolute without one.
    const std::string absolute = Absolute(module, std::string());
    if (slash == std::string::npos)
      lines += "load " + module + "\n";
    else
      lines += "load " + Loadable(folder.empty() ? absolute : Relative(folder, absolute)) + "\n";
  }
  return lines;
}
