/*
 * Keeps interface names with their IIDs in a map of the shared host core, where Register writes
 * and Find copies out.
 */
#include "VORInterfaceRegistry.h"

#include "VORHostInternal.h"

int VORInterfaceRegistry::Find(const char* name, IID* iid) {
  if (!name || !iid) return 0;
  const auto& interfaces = vor_internal::Core().interfaces;
  auto found = interfaces.find(name);
  if (found == interfaces.end()) return 0;
  *iid = found->second;
  return 1;
}

void VORInterfaceRegistry::Register(const char* name, const IID& iid) {
  if (!name || !*name) return;
  vor_internal::Core().interfaces[name] = iid;
}
