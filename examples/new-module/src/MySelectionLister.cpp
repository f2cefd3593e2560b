#include "MySelectionLister.h"

#include <string>

#include "VOREventStream.h"
#include "VORListPtrVORPathElement.h"
#include "VORPartInfo.h"

MySelectionLister::MySelectionLister() : VORImmCmdBase(VORString("MySelectionLister")) {}

HRESULT MySelectionLister::RunCommandWithPaths(VORListPtrVORPathElement* paths) {
  const int count = paths ? paths->Size() : 0;
  std::string detail = "listed " + std::to_string(count) + (count == 1 ? " path" : " paths");
  // Each path by its parts' names, root to leaf: "Product/Bolt".
  for (int i = 1; i <= count; ++i)
    detail += (i == 1 ? ": " : ", ") + std::string(VORPartInfo::PathText((*paths)[i]).ConvertToChar());
  VOREventStream::Publish(VORHostEvent_Report, GetCommandId(), "MySelectionLister",
                          detail.c_str());
  // Without a panel nothing else ends it: the engine destroys it once the selection's hand-over
  // has returned, and the editor's default command takes the focus again.
  RequestDelayedDestruction();
  return S_OK;
}
