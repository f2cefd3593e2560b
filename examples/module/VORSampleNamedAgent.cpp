/*
 * Narrows the base agent's answer by name. CheckPath lets the base decide first, and only a path
 * it took is searched for an element whose name starts with one of the prefixes.
 */
#include "VORSampleNamedAgent.h"

#include <cstring>
#include <utility>

#include "VORPartInfo.h"
#include "VORPathElement.h"

VORSampleNamedAgent::VORSampleNamedAgent(const VORString& identifier, VORDialogBehavior behavior,
                                         const VORListValVORString* supportedTypes,
                                         std::vector<std::string> prefixes)
    : VORImmObjectDescAgent(identifier, behavior, nullptr, supportedTypes),
      _prefixes(std::move(prefixes)) {}

VORSampleNamedAgent::~VORSampleNamedAgent() {}

VORPathElement* VORSampleNamedAgent::CheckPath(VORPathElement* path, int flag) {
  // The library's filter first: the type, and the base's walk.
  VORPathElement* taken = VORImmObjectDescAgent::CheckPath(path, flag);
  if (!taken || _prefixes.empty()) return taken;
  // The decrement sits in the test, so a path of three is read at 2, 1, 0 and an empty one not at
  // all.
  for (int position = path->GetSize(); position-- > 0;) {
    const VORString name = VORPartInfo::NameOf((*path)[position]);
    const char* text = name.ConvertToChar();
    for (const std::string& prefix : _prefixes)
      if (text && std::strncmp(text, prefix.c_str(), prefix.size()) == 0) return taken;
  }
  return nullptr;
}
