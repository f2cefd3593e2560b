#include "VORHostInternal.h"

#include "VOROutOfLine.h"
#include "VORValueMemory.h"

namespace vor_internal {

namespace {

CoreState* readyCore = nullptr;  // set once the state and the host's commands are there

VOR_OUT_OF_LINE CoreState& CoreOnFirstUse() {
  // Deliberately never deleted: modules may run exit-time code after the host's statics are gone.
  static CoreState* core = [] {
    CoreState* c = vor_internal::NewValue<CoreState>("the host core");
    RestoreHostInterfaces(*c);
    return c;
  }();
  // The host's own commands ("Select") are there from the first use on, not only after a reset.
  // Registering reaches Core() again, hence a plain flag rather than a guarded static.
  static bool hostCommandsRegistered = false;
  if (!hostCommandsRegistered) {
    hostCommandsRegistered = true;
    RegisterHostCommands();
  }
  readyCore = core;
  return *core;
}

}  // namespace

// Reached on every registry lookup of a pick: the first use stays out of line.
CoreState& Core() {
  if (__builtin_expect(readyCore != nullptr, 1)) return *readyCore;
  return CoreOnFirstUse();
}

CoreState* ReadyCore() {
  return readyCore;
}

__attribute__((weak)) void ResetEngine() {}
__attribute__((weak)) void RegisterHostCommands() {}
__attribute__((weak)) void DestroyObjectsOfModule(void* /*dlHandle*/) {}

}  // namespace vor_internal
