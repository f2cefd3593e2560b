#include "VORCommandDeletion.h"

#include "VOREngineInternal.h"
#include "VORHost.h"

void VORCommandDeletion(VORCommand* command) {
  if (!command) return;
  // Only addresses are compared, so a dangling pointer is caught rather than followed.
  VORCommand* alive = vor_engine::FindAlive(command);
  if (!alive) {
    VORHost::ReportFault("VORCommandDeletion: the command is not alive (deleted twice?)");
    return;
  }
  if (alive->GetEngineData()->destroying) {
    VORHost::ReportFault("VORCommandDeletion: the command is being destroyed already");
    return;
  }
  vor_engine::Destroy(alive);
}
