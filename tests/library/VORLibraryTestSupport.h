#ifndef VORLibraryTestSupport_h
#define VORLibraryTestSupport_h

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "VORBaseUnknown.h"
#include "VORCommandDeletion.h"
#include "VORComponentAllocator.h"
#include "VORFrmEditor.h"
#include "VORHost.h"
#include "VORHostInput.h"
#include "VORHostTest.h"
#include "VORImmZEPGenCmdModule.h"
#include "VORListValVORString.h"
#include "VORPathElement.h"
#include "VORString.h"
#include "VORTestKit.h"
#include "VORTestNavObject.h"

// PLM types that the tests' objects carry.
inline const char* const kPortType = "PortType";            // core type PLMPort (5)
inline const char* const kReferenceType = "ReferenceType";  // core type PLMCoreReference (0)
inline const char* const kPlainType = "PlainType";          // declared, not a core type
inline const char* const kStrangeCoreType = "StrangeType";  // core type 9: outside the table

// The test kit's fixture (a fresh host, and at the end no fault and no leaked component) plus
// the library's module-wide state: the static copy of the library keeps SavedDefaultCommand
// across host resets, so every test starts it from null.
class VORLibraryTest : public VORHostTest {
 protected:
  void SetUp() override {
    VORHostTest::SetUp();
    SavedDefaultCommand = VORString();
    VORTestKit::DeclareCoreType(kPortType, 5);
    VORTestKit::DeclareCoreType(kReferenceType, 0);
    VORTestKit::DeclareType(kPlainType);
    VORTestKit::DeclareCoreType(kStrangeCoreType, 9);
  }

  void TearDown() override {
    VORComponentAllocator::FailNthAllocation(0);
    VORComponentAllocator::FailFromNthAllocation(0);
    VORHostTest::TearDown();
    SavedDefaultCommand = VORString();
  }
};

// Builds a list of names; the list is a value, its owner is the caller.
inline VORListValVORString Names(std::initializer_list<const char*> names) {
  VORListValVORString list;
  for (const char* name : names) list.Append(VORString(name));
  return list;
}

// Destroys a command or agent that no engine runs, at the end of a scope.
struct VORCommandDeleter {
  void operator()(VORCommand* command) const { VORCommandDeletion(command); }
};
template <class T>
using VOROwnedCommand = std::unique_ptr<T, VORCommandDeleter>;

#endif
