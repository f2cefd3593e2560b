#include "VORHost.h"

#include "VORHostInternal.h"

void VORHost::Reset() {
  vor_internal::CoreState& core = vor_internal::Core();
  // A reset triggered from inside a reset (say, by a destructor) would unload modules twice.
  if (core.resetting) return;
  core.resetting = true;

  // The engine's objects may have code in modules, so they go before the modules do.
  vor_internal::ResetEngine();
  // Subscriptions left are those of objects the host does not own; they end without a call.
  vor_internal::ResetFrame();
  vor_internal::UnloadAllModules();

  // The live count is left alone: it counts what really exists, and objects that survive a reset
  // (held by a test across it) still give their memory back later.
  core.allocationCount = 0;
  core.failNthCountdown = 0;
  core.failFromCountdown = 0;
  core.failSticky = false;
  core.injectedFailures = 0;
  core.faultCount = 0;
  core.lastFault.clear();
  core.plmTypes.Clear();
  vor_internal::RestoreHostInterfaces(core);
  vor_internal::RetireEntriesWhere(
      [](const vor_internal::DictionaryEntry& e, int) { return !e.process; }, 0);
  core.loaderError.clear();

  vor_internal::RegisterHostCommands();
  core.resetting = false;
}

long VORHost::FaultCount() {
  return vor_internal::Core().faultCount;
}

void VORHost::ReportFault(const char* what) {
  vor_internal::CoreState& core = vor_internal::Core();
  ++core.faultCount;
  core.lastFault = what ? what : "";
}

const char* VORHost::LastFault() {
  return vor_internal::Core().lastFault.c_str();
}
