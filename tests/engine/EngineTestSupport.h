#ifndef EngineTestSupport_h
#define EngineTestSupport_h

// Small fakes and a fixture for the engine's tests: objects that answer a test interface, and
// paths of them, over the test kit's fixture and event recorder.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "VORBaseUnknown.h"
#include "VORComponentAllocator.h"
#include "VOREventStream.h"
#include "VORGuid.h"
#include "VORHost.h"
#include "VORHostTest.h"
#include "VORInterfaceRegistry.h"
#include "VORPathElement.h"
#include "VORTestEventRecorder.h"

// The interface the tests' agents acquire.
inline const char* PickableName() {
  return "VORTestPickable";
}
inline IID PickableIid() {
  return VORGuidFromName(PickableName());
}

// An object that answers the pickable interface (or not).
class TestObject : public VORBaseUnknown {
 public:
  explicit TestObject(bool pickable) : _pickable(pickable) {}
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (out && _pickable && iid == PickableIid()) {
      AddRef();
      *out = this;
      return S_OK;
    }
    return VORBaseUnknown::QueryInterface(iid, out);
  }

 private:
  bool _pickable;
};

// The test kit's fixture (fresh host; at teardown no fault and no leaked component), plus the
// objects and paths a test builds, released before the check.
class EngineTest : public VORHostTest {
 protected:
  void SetUp() override {
    VORHostTest::SetUp();
    VORInterfaceRegistry::Register(PickableName(), PickableIid());
    recorder.Take();
  }
  void TearDown() override {
    for (VORBaseUnknown* o : _owned) o->Release();
    _owned.clear();
    VORHostTest::TearDown();
  }

  // Objects and paths the test owns (one reference, released at teardown after the reset).
  TestObject* Object(bool pickable) {
    TestObject* o = new TestObject(pickable);
    _owned.push_back(o);
    return o;
  }
  VORPathElement* Path(std::initializer_list<VORBaseUnknown*> objects) {
    VORPathElement* p = new VORPathElement;
    for (VORBaseUnknown* o : objects) p->AddChildElement(o);
    _owned.push_back(p);
    return p;
  }
  VORPathElement* PickablePath() { return Path({Object(false), Object(true)}); }
  VORPathElement* PlainPath() { return Path({Object(false)}); }

  VORTestEventRecorder recorder;

 private:
  std::vector<VORBaseUnknown*> _owned;
};

#endif
