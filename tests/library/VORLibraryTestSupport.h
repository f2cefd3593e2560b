#ifndef VORLibraryTestSupport_h
#define VORLibraryTestSupport_h

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "VORBaseUnknown.h"
#include "VORCommandDeletion.h"
#include "VORHostTestFixture.h"
#include "VORImmZEPGenCmdModule.h"
#include "VORListValVORString.h"
#include "VORPLMTypeRegistry.h"
#include "VORPathElement.h"
#include "VORString.h"
#include "VORTestNavObject.h"

// PLM types that the tests' objects carry.
inline const char* const kPortType = "PortType";            // core type PLMPort (5)
inline const char* const kReferenceType = "ReferenceType";  // core type PLMCoreReference (0)
inline const char* const kPlainType = "PlainType";          // declared, not a core type
inline const char* const kStrangeCoreType = "StrangeType";  // core type 9: outside the table

// The host fixture plus the library's module-wide state: the static copy of the library keeps
// SavedDefaultCommand across host resets, so every test starts it from null.
class VORLibraryTest : public VORHostTest {
 protected:
  void SetUp() override {
    VORHostTest::SetUp();
    SavedDefaultCommand = VORString();
    VORPLMTypeRegistry::DeclareCoreType(kPortType, 5);
    VORPLMTypeRegistry::DeclareCoreType(kReferenceType, 0);
    VORPLMTypeRegistry::DeclareType(kPlainType);
    VORPLMTypeRegistry::DeclareCoreType(kStrangeCoreType, 9);
  }
  void TearDown() override {
    VORHostTest::TearDown();
    SavedDefaultCommand = VORString();
  }

  VORTestNavObject* Object(const VORTestNavObject::Options& options) {
    VORTestNavObject* object = Hold(VORTestNavObject::Create(options));
    EXPECT_NE(object, nullptr);
    return object;
  }
  // A path from the first object (root) down to the last (leaf), held until the end of the test.
  VORPathElement* Path(std::initializer_list<VORBaseUnknown*> objects) {
    VORPathElement* path = Hold(new VORPathElement());
    EXPECT_NE(path, nullptr);
    if (!path) return nullptr;
    for (VORBaseUnknown* object : objects) path->AddChildElement(object);
    return path;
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
