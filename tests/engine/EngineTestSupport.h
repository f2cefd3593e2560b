#ifndef EngineTestSupport_h
#define EngineTestSupport_h

// Small fakes and a fixture for the engine's tests: pickable objects, paths, a recorder of the
// host's events, and a teardown that checks nothing leaked and no fault was caught.

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "VORBaseUnknown.h"
#include "VORComponentAllocator.h"
#include "VOREventStream.h"
#include "VORGuid.h"
#include "VORHost.h"
#include "VORInterfaceRegistry.h"
#include "VORPathElement.h"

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

// Keeps "kind subject detail" for every host event, optionally only some kinds.
class EventRecorder : public VORHostEventListener {
 public:
  void OnHostEvent(const VORHostEvent& e) override {
    if (!only.empty() && !only.count(e.kind)) return;
    std::string line = VOREventStream::KindName(e.kind);
    line += std::string(" ") + e.subject;
    if (*e.detail) line += std::string(" ") + e.detail;
    events.push_back(line);
  }
  std::vector<std::string> events;
  std::set<VORHostEventKind> only;
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VORHost::Reset();
    _live = VORComponentAllocator::LiveComponents();
    VORInterfaceRegistry::Register(PickableName(), PickableIid());
    VOREventStream::AddListener(&recorder);
  }
  void TearDown() override {
    VOREventStream::RemoveListener(&recorder);
    EXPECT_EQ(VORHost::FaultCount(), 0) << VORHost::LastFault();
    VORHost::Reset();
    for (VORBaseUnknown* o : _owned) o->Release();
    EXPECT_EQ(VORComponentAllocator::LiveComponents(), _live) << "components leaked";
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

  EventRecorder recorder;

 private:
  long _live = 0;
  std::vector<VORBaseUnknown*> _owned;
};

#endif
