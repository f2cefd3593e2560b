#ifndef E2EProbeReport_h
#define E2EProbeReport_h

// How the probe module's commands describe what they received, in the detail of a Report event
// of the host's event stream; shared by the module and the test that reads the stream.

#include <cstdio>
#include <string>

// The subject of every report of the probe module.
inline const char* const kProbeReporter = "E2EProbe";

// " <pointer>": an entry of a list a hook received.
inline std::string ProbeEntry(const void* pointer) {
  char text[32];
  std::snprintf(text, sizeof(text), " %p", pointer);
  return text;
}

// " <pointer>/<references>": the same with the entry's reference count during the hook.
inline std::string ProbeEntry(const void* pointer, unsigned long references) {
  char text[64];
  std::snprintf(text, sizeof(text), " %p/%lu", pointer, references);
  return text;
}

#endif
