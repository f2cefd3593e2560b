/*
 * Checks the event stream with three listeners that append their name and the event's subject to
 * one shared log, so a single comparison shows who was called and in which order. The stream is
 * reached through static functions and its list of listeners outlives a test, so the fixture takes
 * its own listeners off at the end and expects none to remain.
 */
#include <functional>
#include <set>

#include "VOREventStream.h"
#include "VORHostTest.h"

namespace {

// A listener that logs its name and the event's subject, then runs an optional action.
class ScriptedListener : public VORHostEventListener {
 public:
  ScriptedListener(std::vector<std::string>* log, const char* name) : _log(log), _name(name) {}
  void OnHostEvent(const VORHostEvent& event) override {
    _log->push_back(_name + ":" + event.subject);
    if (action) action();
  }
  std::function<void()> action;

 private:
  std::vector<std::string>* _log;
  std::string _name;
};

class VOREventStreamTest : public VORHostTest {
 protected:
  void TearDown() override {
    // The listeners are members of the fixture and must be off the stream before it is destroyed.
    // Removing one that was never added is harmless, so all three can go here whatever the test
    // did.
    for (ScriptedListener* listener : {&a, &b, &c}) VOREventStream::RemoveListener(listener);
    EXPECT_FALSE(VOREventStream::HasListeners());
    VORHostTest::TearDown();
  }
  void Publish(const char* subject) {
    VOREventStream::Publish(VORHostEvent_Report, 0, subject, "detail");
  }
  std::vector<std::string> log;
  ScriptedListener a{&log, "a"}, b{&log, "b"}, c{&log, "c"};
};

TEST_F(VOREventStreamTest, ListenersAddedOrRemovedDuringACallTakeEffectAtOnce) {
  VOREventStream::AddListener(&a);
  VOREventStream::AddListener(&b);
  VOREventStream::AddListener(&a);  // once is enough
  // a removes b (not called for this event any more) and adds c (called from the next event).
  a.action = [this] {
    VOREventStream::RemoveListener(&b);
    VOREventStream::AddListener(&c);
  };
  Publish("1");
  EXPECT_EQ(log, (std::vector<std::string>{"a:1"}));

  // b comes back and removes itself while being called; a stops changing things.
  a.action = nullptr;
  VOREventStream::AddListener(&b);
  b.action = [this] { VOREventStream::RemoveListener(&b); };
  log.clear();
  Publish("2");
  Publish("3");
  // Calls follow the order of adding: b was added again after c joined, so c comes first. b logs
  // event 2 before its action removes it, and is gone for event 3.
  EXPECT_EQ(log, (std::vector<std::string>{"a:2", "c:2", "b:2", "a:3", "c:3"}));
}

TEST_F(VOREventStreamTest, NullTextsArriveEmptyAndNothingHappensWithoutListeners) {
  EXPECT_FALSE(VOREventStream::HasListeners());
  VOREventStream::Publish(VORHostEvent_Report, 0, "nobody", "hears");
  VOREventStream::AddListener(&a);
  EXPECT_TRUE(VOREventStream::HasListeners());
  VOREventStream::Publish(VORHostEvent_Report, 7, nullptr, nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"a:"}));
  VOREventStream::RemoveListener(&a);
  VOREventStream::RemoveListener(&a);
  EXPECT_FALSE(VOREventStream::HasListeners());
}

TEST_F(VOREventStreamTest, EveryKindHasItsOwnName) {
  std::set<std::string> names;
  // This relies on the kinds having consecutive values with VORHostEvent_Report as the last; a
  // kind placed after it would not be checked.
  for (int kind = VORHostEvent_CommandCreated; kind <= VORHostEvent_Report; ++kind) {
    const std::string name = VOREventStream::KindName(static_cast<VORHostEventKind>(kind));
    SCOPED_TRACE(name);
    EXPECT_NE(name, "unknown");
    EXPECT_TRUE(names.insert(name).second);
  }
  EXPECT_STREQ(VOREventStream::KindName(VORHostEvent_CommandCreated), "command-created");
}

}  // namespace
