/*
 * Turns objects and paths into short text and publishes it as one report event for the command.
 * PublishAcquired and Spell both build their text from Label, so an object reads the same in
 * either report.
 */
#include "VORSampleReport.h"

#include "VORCommand.h"
#include "VOREventStream.h"
#include "VORIImmUITreeNode.h"
#include "VORIZEPNavObjDesc.h"
#include "VORListValVORBaseUnknown_var.h"
#include "VORPLMID.h"
#include "VORPathElement.h"

void VORSampleReport::Publish(const VORCommand* command, const std::string& detail) {
  if (!command) return;
  VOREventStream::Publish(VORHostEvent_Report, command->GetCommandId(),
                          command->GetName().ConvertToChar(), detail.c_str());
}

void VORSampleReport::PublishAcquired(const VORCommand* command,
                                      const VORListValVORBaseUnknown_var* objects) {
  // A null list counts as empty and still gives a report: "RunCommand received 0 objects".
  int size = objects ? objects->Size() : 0;
  std::string detail =
      "RunCommand received " + std::to_string(size) + (size == 1 ? " object" : " objects");
  for (int i = 1; i <= size; ++i) {
    detail += i == 1 ? ": " : ", ";
    detail += Label((*objects)[i].Get());
  }
  Publish(command, detail);
}

std::string VORSampleReport::Label(VORBaseUnknown* object) {
  if (!object) return "null";
  void* out = nullptr;
  if (SUCCEEDED(object->QueryInterface(IID_VORIZEPNavObjDesc, &out)) && out) {
    VORIZEPNavObjDesc* descriptor = static_cast<VORIZEPNavObjDesc*>(out);
    VORPLMID id;
    HRESULT hr = descriptor->GetNavObjectID(id);
    // Released before the result is tested, so the reference from QueryInterface is given back
    // whether or not the identifier could be read. An unreadable or null identifier then falls
    // through to the tree-node test.
    descriptor->Release();
    if (SUCCEEDED(hr) && !id.GetIdentity().IsNull()) return id.GetIdentity().ConvertToChar();
  }
  VORIImmUITreeNode_var node(object);
  return node ? "tree-node" : "object";
}

std::string VORSampleReport::Spell(VORPathElement* path) {
  if (!path) return "null";
  std::string text;
  for (int i = 0; i < path->GetSize(); ++i) {
    if (i) text += '/';
    text += Label((*path)[i]);
  }
  return text;
}
