#ifndef VORHostTest_h
#define VORHostTest_h

// GoogleTest helpers over VORTestKit, header-only so that the test kit itself needs no test
// framework. Link GTest::gmock (and GTest::gtest_main) beside VORHostTestKit.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "VORBaseUnknown.h"
#include "VORFrmEditor.h"
#include "VORHostInput.h"
#include "VORPathElement.h"
#include "VORTestEventRecorder.h"
#include "VORTestKit.h"
#include "VORTestNavObject.h"
#include "VORTypes.h"

// A fixture that starts every test on a freshly reset host and, at teardown, lets the host destroy
// what it still owns and fails the test when a component leaked or the host caught a fault.
// Release the objects a test built before it ends (VORTestRef does it at the end of the body), or
// hand them to Hold.
class VORHostTest : public ::testing::Test {
 protected:
  void SetUp() override { VORTestKit::ResetHost(); }
  void TearDown() override {
    // The editors opened through OpenEditor close first, while the host still counts faults:
    // that is where a callback to a destroyed command or a double destruction would show. Then
    // what the test held goes.
    for (const std::string& name : editors_) {
      VORFrmEditor* editor = VORHostInput::FindEditor(name.c_str());
      if (editor) VORHostInput::CloseEditor(editor);
    }
    editors_.clear();
    for (VORBaseUnknown* object : held_) object->Release();
    held_.clear();
    std::string report;
    EXPECT_TRUE(VORTestKit::FinishAndCheck(&report)) << report;
  }

  // An editor made current, with its default command brought back; closed at teardown. Borrowed.
  VORFrmEditor* OpenEditor(const char* name, const char* defaultCommand) {
    editors_.push_back(name);
    return VORTestKit::OpenEditor(name, defaultCommand);
  }

  // Adopts the caller's reference on object until teardown; gives object back.
  template <class T>
  T* Hold(T* object) {
    if (object) held_.push_back(object);
    return object;
  }

  // A navigation object held until teardown.
  VORTestNavObject* Object(const VORTestNavObject::Options& options) {
    VORTestNavObject* object = Hold(VORTestNavObject::Create(options));
    EXPECT_NE(object, nullptr);
    return object;
  }

  // A path from the first object (root) down to the last (leaf), held until teardown.
  VORPathElement* Path(std::initializer_list<VORBaseUnknown*> objects) {
    VORPathElement* path = Hold(VORTestKit::MakePath(objects));
    EXPECT_NE(path, nullptr);
    return path;
  }

 private:
  std::vector<std::string> editors_;
  std::vector<VORBaseUnknown*> held_;
};

// EXPECT_THAT(hr, Succeeded()) / EXPECT_THAT(hr, Failed()): print the code by name on failure.
MATCHER(Succeeded, "succeeds") {
  *result_listener << "which is " << VORTestKit::ResultName(arg);
  return SUCCEEDED(arg);
}

MATCHER(Failed, "fails") {
  *result_listener << "which is " << VORTestKit::ResultName(arg);
  return FAILED(arg);
}

// EXPECT_TRUE(EventsAre(recorder, {...})): exactly these lines, else both lists side by side.
inline ::testing::AssertionResult EventsAre(const VORTestEventRecorder& recorder,
                                            const std::vector<std::string>& expected) {
  if (recorder.Matches(expected)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the recorded events differ:\n"
                                       << recorder.Explain(expected);
}

// EXPECT_TRUE(EventsInclude(recorder, {...})): these lines in this order, others in between.
inline ::testing::AssertionResult EventsInclude(const VORTestEventRecorder& recorder,
                                                const std::vector<std::string>& expected) {
  if (recorder.ContainsInOrder(expected)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the expected events are not all recorded, in order:\n"
                                       << recorder.Explain(expected);
}

#endif
