#ifndef VORHostTest_h
#define VORHostTest_h

// GoogleTest helpers over VORTestKit, header-only so that the test kit itself needs no test
// framework. Link GTest::gmock (and GTest::gtest_main) beside VORHostTestKit.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VORTestEventRecorder.h"
#include "VORTestKit.h"
#include "VORTypes.h"

// A fixture that starts every test on a freshly reset host and, at teardown, lets the host destroy
// what it still owns and fails the test when a component leaked or the host caught a fault.
// Release the objects a test built before it ends (VORTestRef does it at the end of the body).
class VORHostTest : public ::testing::Test {
 protected:
  void SetUp() override { VORTestKit::ResetHost(); }
  void TearDown() override {
    std::string report;
    EXPECT_TRUE(VORTestKit::FinishAndCheck(&report)) << report;
  }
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
