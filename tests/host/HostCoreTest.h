/*
 * Common ground of the host tests: a fixture that resets the host around each test and checks for
 * leaks and faults, and matchers for result codes that print the code they were given.
 */
#ifndef HostCoreTest_h
#define HostCoreTest_h

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "VORComponentAllocator.h"
#include "VORHost.h"
#include "VORTypes.h"

// Every test starts from a clean host and ends with nothing leaked and no fault caught.
class HostCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VORHost::Reset();
    // The live count survives a reset, so leaks are measured against this value and not against
    // zero.
    _liveAtStart = VORComponentAllocator::LiveComponents();
  }
  void TearDown() override {
    // Both checks must come before the reset below, which clears the fault count.
    EXPECT_EQ(VORComponentAllocator::LiveComponents(), _liveAtStart) << "components leaked";
    EXPECT_EQ(VORHost::FaultCount(), 0) << "last fault: " << VORHost::LastFault();
    VORHost::Reset();
  }

 private:
  long _liveAtStart = 0;
};

inline const char* ResultName(HRESULT hr) {
  if (hr == S_OK) return "S_OK";
  if (hr == E_FAIL) return "E_FAIL";
  return SUCCEEDED(hr) ? "a success code" : "a failure code";
}

MATCHER(Succeeded, "succeeds") {
  *result_listener << "gave " << ResultName(arg);
  return SUCCEEDED(arg);
}

MATCHER(Failed, "fails") {
  *result_listener << "gave " << ResultName(arg);
  return FAILED(arg);
}

#endif
