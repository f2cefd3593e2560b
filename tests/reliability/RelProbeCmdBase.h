#ifndef RelProbeCmdBase_h
#define RelProbeCmdBase_h

#include "VORImmCmdBase.h"

namespace reliability {

// How a probe of the selection base behaves; handed to its factory as the untyped argument.
struct RelProbeCmdBaseOptions {
  HRESULT panelResult = S_OK;      // what CreatePanel gives
  bool closePanelInHooks = false;  // RunCommandWithPaths ends the command through OnPanelClose
};

// A command derived from VORImmCmdBase that writes what reaches it into RelProbeJournal.
// Registered by the tests under Key(); the command engine owns every instance.
class RelProbeCmdBase : public VORImmCmdBase {
 public:
  explicit RelProbeCmdBase(const RelProbeCmdBaseOptions& options);
  ~RelProbeCmdBase() override;

  VORStatusChangeRC Cancel(VORCommand* client, VORNotification* notification) override;
  // What the panel of a derived command does when the user closes it.
  void ClosePanel() { OnPanelClose(this, nullptr, nullptr); }

  static const char* Key() { return "RelProbeCmdBase"; }
  // The factory registered under Key(): argument is a RelProbeCmdBaseOptions, or null for the
  // defaults. Null when the command cannot be allocated; the engine owns the result.
  static VORBaseUnknown* Create(void* argument);
  // Registers the factory with the host (again after each host reset).
  static void Register();

 protected:
  HRESULT CreatePanel() override;
  HRESULT RunCommand(VORListPtrVORBaseUnknown* objects) override;
  HRESULT RunCommandWithPaths(VORListPtrVORPathElement* paths) override;

 private:
  bool CheckAlive();
  RelProbeCmdBaseOptions _options;
  unsigned _alive;  // a marker that the destructor clears, to catch a call on a dead probe
};

}  // namespace reliability

#endif
