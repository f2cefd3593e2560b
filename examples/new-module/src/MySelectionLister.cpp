#include "MySelectionLister.h"

#include <string>

#include "VOREventStream.h"

MySelectionLister::MySelectionLister() : VORImmCmdBase(VORString("MySelectionLister")) {}

HRESULT MySelectionLister::RunCommandWithPaths(VORListPtrVORPathElement* paths) {
  const int count = paths ? paths->Size() : 0;
  const std::string detail = "listed " + std::to_string(count) + (count == 1 ? " path" : " paths");
  VOREventStream::Publish(VORHostEvent_Report, GetCommandId(), "MySelectionLister",
                          detail.c_str());
  // Without a panel nothing else ends it: the engine destroys it once the selection's hand-over
  // has returned, and the editor's default command takes the focus again.
  RequestDelayedDestruction();
  return S_OK;
}
