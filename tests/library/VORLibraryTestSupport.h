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
    // Closing the editors destroys their commands while the host still counts faults: that is
    // where a callback to a destroyed command or a double destruction would show.
    for (const std::string& name : editors_) {
      VORFrmEditor* editor = VORHostInput::FindEditor(name.c_str());
      if (editor) VORHostInput::CloseEditor(editor);
    }
    for (VORBaseUnknown* object : held_) object->Release();
    held_.clear();
    VORHostTest::TearDown();
    SavedDefaultCommand = VORString();
  }

  // An editor made current, with its default command brought back; closed at the end. Borrowed.
  VORFrmEditor* OpenEditor(const char* name, const char* defaultCommand) {
    editors_.push_back(name);
    return VORTestKit::OpenEditor(name, defaultCommand);
  }

  // Adopts the caller's reference on object until the end of the test; gives object back.
  template <class T>
  T* Hold(T* object) {
    if (object) held_.push_back(object);
    return object;
  }

  VORTestNavObject* Object(const VORTestNavObject::Options& options) {
    VORTestNavObject* object = Hold(VORTestNavObject::Create(options));
    EXPECT_NE(object, nullptr);
    return object;
  }
  // A path from the first object (root) down to the last (leaf), held until the end of the test.
  VORPathElement* Path(std::initializer_list<VORBaseUnknown*> objects) {
    VORPathElement* path = Hold(VORTestKit::MakePath(objects));
    EXPECT_NE(path, nullptr);
    return path;
  }

 private:
  std::vector<std::string> editors_;
  std::vector<VORBaseUnknown*> held_;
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
