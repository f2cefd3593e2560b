#ifndef RelProbeSimpleCommand_h
#define RelProbeSimpleCommand_h

#include "VORImmSimpleCommand.h"

namespace reliability {

// A command derived from VORImmSimpleCommand, built as the library's factory builds its own
// (agent behaviour 0x800800, mode 0), whose RunCommand writes the acquired objects into
// RelProbeJournal. Registered by the tests under Key(); the command engine owns every instance.
class RelProbeSimpleCommand : public VORImmSimpleCommand {
 public:
  RelProbeSimpleCommand();
  ~RelProbeSimpleCommand() override;

  HRESULT RunCommand() override;

  static const char* Key() { return "RelProbeSimpleCommand"; }
  // Null when the command cannot be allocated; the engine owns the result.
  static VORBaseUnknown* Create(void* argument);
  static void Register();
};

}  // namespace reliability

#endif
