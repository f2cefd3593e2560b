// A module that exists only to be loaded by the loader tests.

#include "VORBaseUnknown.h"
#include "VORCommandDictionary.h"
#include "VORFillDictionary.h"

#define LOADER_TEST_API extern "C" __attribute__((visibility("default")))

namespace {

// Load-time state: a fresh load starts it at zero again.
int callCount = 0;
void* lastFactoryArgument = nullptr;

// A component whose code lies in this module.
class LoaderTestComponent : public VORBaseUnknown {};

VORBaseUnknown* fctCreateLoaderTestCommand(void* argument) {
  lastFactoryArgument = argument;
  return new LoaderTestComponent;
}

VORFillDictionary loaderTestEntry("LoaderTestCommand", fctCreateLoaderTestCommand);

}  // namespace

// Counts its own calls since the module was loaded.
LOADER_TEST_API int LoaderTestModule_CountCall() {
  return ++callCount;
}

// The argument the module's factory was last given, or null.
LOADER_TEST_API void* LoaderTestModule_LastFactoryArgument() {
  return lastFactoryArgument;
}

// Registers a factory of this module after the load, through the plain registration call.
LOADER_TEST_API void LoaderTestModule_RegisterLate() {
  VORCommandDictionary::Register("LoaderTestLateCommand", fctCreateLoaderTestCommand);
}
