#include "VORFillDictionary.h"

#include "VOREventStream.h"
#include "VOREngineInternal.h"
#include "VORHostInternal.h"

namespace vor_internal {

// Says in the transcript which registration of key now shadows which.
void ReportShadowing(const char* key, int newer, int older) {
  if (older < 0 || !VOREventStream::HasListeners()) return;
  ValueString detail = ValueString("registered by ") + ModuleName(newer) + ", which shadows " +
                       ModuleName(older) + " until it goes";
  VOREventStream::Publish(VORHostEvent_Report, 0, key, detail.c_str());
}

}  // namespace vor_internal

VORFillDictionary::VORFillDictionary(const char* key, VORCommandFactory factory) {
  if (!key || !*key || !factory) return;
  // Built while the loader opens a module (or with a factory in a loaded module): the entry lives
  // as long as that module. Otherwise it belongs to the process itself (built before main), which
  // cannot register it again, so it outlives VORHost::Reset.
  int module = vor_internal::OwnerModuleOfFactory(factory);
  int shadowed = vor_internal::RegisterEntry(key, factory, module, module == 0);
  vor_internal::ReportShadowing(key, module, shadowed);
}

// Withdraws nothing: the loader retires the module's entries when it unloads the module.
VORFillDictionary::~VORFillDictionary() = default;
