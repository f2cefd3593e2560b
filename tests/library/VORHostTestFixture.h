#ifndef VORHostTestFixture_h
#define VORHostTestFixture_h

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VORBaseUnknown.h"
#include "VORComponentAllocator.h"
#include "VORFrmEditor.h"
#include "VORHost.h"
#include "VORHostInput.h"
#include "VORTestRef.h"

// Starts every test from a clean host and checks at its end that the host caught no fault and
// that every component the test made is gone.
class VORHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VORHost::Reset();
    liveAtStart_ = VORComponentAllocator::LiveComponents();
  }

  void TearDown() override {
    VORComponentAllocator::FailNthAllocation(0);
    VORComponentAllocator::FailFromNthAllocation(0);
    // Closing the editors destroys their commands: where a stale callback or a double
    // destruction would be caught and counted.
    for (const std::string& name : editors_) {
      VORFrmEditor* editor = VORHostInput::FindEditor(name.c_str());
      if (editor) VORHostInput::CloseEditor(editor);
    }
    for (VORBaseUnknown* object : held_) object->Release();
    held_.clear();
    EXPECT_EQ(VORHost::FaultCount(), 0) << VORHost::LastFault();
    VORHost::Reset();
    EXPECT_EQ(VORComponentAllocator::LiveComponents(), liveAtStart_) << "components leaked";
  }

  // An editor that the fixture closes at the end; borrowed.
  VORFrmEditor* OpenEditor(const char* name, const char* defaultCommand) {
    editors_.push_back(name);
    return VORHostInput::OpenEditor(name, defaultCommand);
  }

  // Adopts the caller's reference on object until the end of the test; gives object back.
  template <class T>
  T* Hold(T* object) {
    if (object) held_.push_back(object);
    return object;
  }

 private:
  long liveAtStart_ = 0;
  std::vector<std::string> editors_;
  std::vector<VORBaseUnknown*> held_;
};

#endif
