#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "EngineTestSupport.h"
#include "TestCommands.h"
#include "VORCSO.h"
#include "VORCommandDictionary.h"
#include "VORCommandEngine.h"
#include "VORCommandSelector.h"
#include "VORDialogAction.h"
#include "VORDialogCondition.h"
#include "VORDialogState.h"
#include "VORDialogTransition.h"
#include "VORFrmEditor.h"
#include "VORHostInput.h"
#include "VORIZEPNavObjDesc.h"
#include "VORSO.h"

namespace {

class DialogEngineTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Tallies().clear();
    LastAcquired() = Acquired();
    VORCommandDictionary::Register("PickCommand",
                                   [](void*) -> VORBaseUnknown* { return new PickCommand; });
  }
  static VORCommand* Focused(VORFrmEditor* editor) {
    VORCommandSelector* s = editor ? editor->GetCommandSelector() : nullptr;
    return s ? s->GetActivatedCommand() : nullptr;
  }
};

TEST_F(DialogEngineTest, StateCommandRunsEndToEndAndTheDefaultComesBack) {
  VORFrmEditor* editor = VORHostInput::OpenEditor("Doc", "Select");
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(Focused(editor), nullptr);
  EXPECT_EQ(Focused(editor)->GetName(), "Select");
  VORPathElement* plain = PlainPath();
  VORPathElement* pickable = PickablePath();

  recorder.Take();
  ASSERT_EQ(VORHostInput::StartCommand("PickCommand", nullptr), S_OK);
  VORCommand* cmd = Focused(editor);
  ASSERT_NE(cmd, nullptr);
  EXPECT_EQ(cmd->GetName(), "PickCommand");
  EXPECT_EQ(cmd->GetEditor(), editor);
  auto* sc = static_cast<PickCommand*>(cmd);
  EXPECT_TRUE(sc->IsGraphBuilt());
  ASSERT_NE(sc->GetCurrentState(), nullptr);
  EXPECT_EQ(sc->GetCurrentState()->GetName(), "InitialState");

  EXPECT_EQ(VORHostInput::Pick(plain, 0), 0);  // refused: nothing pickable on the path
  EXPECT_TRUE(VORCommandEngine::IsAlive(sc));
  EXPECT_EQ(LastAcquired().runs, 0);

  EXPECT_EQ(VORHostInput::Pick(pickable, 0), 1);
  EXPECT_EQ(LastAcquired().runs, 1);
  EXPECT_EQ(LastAcquired().value, (*pickable)[1]);  // the typed object, nearest the leaf
  EXPECT_EQ(LastAcquired().setSize, -1);
  EXPECT_FALSE(VORCommandEngine::IsAlive(sc));  // destroyed by the pump after the pick
  ASSERT_NE(Focused(editor), nullptr);
  EXPECT_EQ(Focused(editor)->GetName(), "Select");
  EXPECT_EQ(VORCommandEngine::AliveCount(), 1);

  const std::vector<std::string> expected = {
      "command-created PickCommand",
      "command-cancelled Select",
      "focus-changed Doc PickCommand",
      "command-activated PickCommand",
      "state-entered PickCommand InitialState",
      "command-destroyed Select",
      "path-refused PickCommand Picked",
      "path-accepted PickCommand Picked",
      "agent-valuated PickCommand Picked",
      "transition-fired PickCommand InitialState -> (end)",
      "focus-changed Doc",
      "command-destroyed PickCommand",
      "command-created Select",
      "focus-changed Doc Select",
      "command-activated Select",
  };
  EXPECT_TRUE(EventsAre(recorder, expected));
}

TEST_F(DialogEngineTest, TheSelectionFeedsAnAgentOnEntry) {
  struct Row {
    const char* name;
    VORDialogBehavior behavior;
    bool fed;
    int selection;  // 0: empty; 1: plain, pickable, pickable
    bool endsAtEntry;
    int setSize;  // -1: single value expected
  };
  const Row rows[] = {
      {"single value from the first acceptable path", 0x800800 & ~VORDlgMultiAcquisition, true, 1,
       true, -1},
      {"a set of every acceptable path", 0x800800, true, 1, true, 2},
      {"empty selection: the agent waits for a pick", 0x800800, true, 0, false, -1},
      {"not a client of the selection", 0x800800, false, 1, false, -1},
      {"client without the take-on-entry bit", VORDlgMultiAcquisition, true, 1, false, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    VORHost::Reset();
    VORInterfaceRegistry::Register(PickableName(), PickableIid());
    LastAcquired() = Acquired();
    VORFrmEditor* editor = VORHostInput::OpenEditor("Doc", "Select");
    ASSERT_NE(editor, nullptr);
    VORPathElement* first = PickablePath();
    VORPathElement* second = PickablePath();
    if (row.selection) {
      VORPathElement* paths[] = {PlainPath(), first, second};
      VORHostInput::Select(paths, 3);
    }
    PickCommand* cmd = new PickCommand(row.behavior, row.fed);
    ASSERT_NE(cmd, nullptr);
    VORCommandEngine::Pump();
    EXPECT_EQ(VORCommandEngine::IsAlive(cmd) == 0, row.endsAtEntry);
    if (!row.endsAtEntry) {
      EXPECT_EQ(LastAcquired().runs, 0);
      EXPECT_EQ(VORHostInput::Pick(second, 0), 1);  // a pick still valuates with one value
      EXPECT_EQ(LastAcquired().value, (*second)[1]);
      continue;
    }
    EXPECT_EQ(LastAcquired().runs, 1);
    EXPECT_EQ(LastAcquired().setSize, row.setSize);
    if (row.setSize < 0) {
      EXPECT_EQ(LastAcquired().value, (*first)[1]);
    } else {
      EXPECT_EQ(LastAcquired().value, nullptr);
      EXPECT_EQ(LastAcquired().set, (std::vector<VORPathElement*>{first, second}));
    }
  }
}

TEST_F(DialogEngineTest, AgentDeletedBeforeItsStateCommandsBaseIsDetached) {
  // PickCommand deletes its agent in its own destructor, before ~VORStateCommand runs; the
  // states and the condition still point to it then (asan proves nothing touches it after).
  VORHostInput::OpenEditor("Doc", "Select");
  ASSERT_EQ(VORHostInput::StartCommand("PickCommand", nullptr), S_OK);
  EXPECT_EQ(VORHostInput::CancelFocused(), 1);
  EXPECT_EQ(VORCommandEngine::AliveCount(), 1);  // Select is back

  // An agent destroyed while its command lives: the condition no longer holds, the state
  // forgets it, and the command's later destruction does not touch it.
  PickCommand* cmd = new PickCommand;
  VORCommandEngine::Pump();
  ASSERT_NE(cmd->agent, nullptr);
  VORDialogState* state = cmd->GetCurrentState();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->GetAgentCount(), 1);
  VORCommandDeletion(cmd->agent);
  cmd->agent = nullptr;
  EXPECT_EQ(state->GetAgentCount(), 0);
  EXPECT_EQ(cmd->EvaluateTransitions(), 0);
  EXPECT_EQ(VORHostInput::Pick(PickablePath(), 0), 0);
  VORHostInput::CancelFocused();
  EXPECT_FALSE(VORCommandEngine::IsAlive(cmd));
}

TEST_F(DialogEngineTest, AgentReleasedWithDelayedDestructionOutlivesItsCommand) {
  VORCommandDictionary::Register("EndsAtOnce",
                                 [](void*) -> VORBaseUnknown* { return new EndsAtOnceCommand; });
  VORHostInput::OpenEditor("Doc", "Select");
  ASSERT_EQ(VORHostInput::StartCommand("EndsAtOnce", nullptr), S_OK);
  EXPECT_EQ(Tallies()["EndsAtOnce"].activated, 1);
  EXPECT_EQ(Tallies()["EndsAtOnce"].destroyed, 1);
  EXPECT_EQ(VORCommandEngine::AliveCount(), 1);
  EXPECT_EQ(VORCommandEngine::PendingCount(), 0);
}

TEST_F(DialogEngineTest, RepeatModeStartsAgainAtTheInitialState) {
  VORHostInput::OpenEditor("Doc", "Select");
  PickCommand* cmd = new PickCommand;
  cmd->SetRepeatMode(VORDialogAgent::ModeOn);
  VORCommandEngine::Pump();
  EXPECT_EQ(VORHostInput::Pick(PickablePath(), 0), 1);
  EXPECT_EQ(VORHostInput::Pick(PickablePath(), 0), 1);
  EXPECT_EQ(LastAcquired().runs, 2);
  ASSERT_TRUE(VORCommandEngine::IsAlive(cmd));
  EXPECT_NE(cmd->GetCurrentState(), nullptr);
  EXPECT_FALSE(cmd->agent->IsOutputSet());  // reset after each firing
}

TEST_F(DialogEngineTest, AnAgentValuatedOutsideAPickIsEvaluatedByThePump) {
  VORHostInput::OpenEditor("Doc", "Select");
  PickCommand* cmd = new PickCommand;
  VORCommandEngine::Pump();
  cmd->agent->Accept(nullptr, 0);  // e.g. from a callback
  EXPECT_EQ(LastAcquired().runs, 0);
  VORCommandEngine::Pump();
  EXPECT_EQ(LastAcquired().runs, 1);
  EXPECT_FALSE(VORCommandEngine::IsAlive(cmd));
}

TEST_F(DialogEngineTest, PathAgentChecksPathsByElementType) {
  VORPathElementAgent* agent = new VORPathElementAgent("A", PickableName(), 0);
  ASSERT_NE(agent, nullptr);
  EXPECT_EQ(agent->GetElementTypeCount(), 1);
  agent->AddElementType(PickableIid());  // counted once
  EXPECT_EQ(agent->GetElementTypeCount(), 1);
  VORPathElement* pickable = PickablePath();
  VORPathElement* plain = PlainPath();
  VORPathElement* empty = Path({});
  EXPECT_EQ(agent->CheckPath(pickable, 0), pickable);
  EXPECT_EQ(agent->CheckPath(plain, 1), nullptr);
  EXPECT_EQ(agent->CheckPath(empty, 0), nullptr);
  EXPECT_EQ(agent->CheckPath(nullptr, 0), nullptr);

  // The value holds a reference of the agent's own until the acquisition is reset.
  VORBaseUnknown* typed = (*pickable)[1];
  const ULONG before = typed->GetRefCount();
  EXPECT_EQ(agent->OfferPath(pickable, 0), 1);
  EXPECT_EQ(agent->GetElementValue(), typed);
  EXPECT_EQ(typed->GetRefCount(), before + 1);
  agent->InitializeAcquisition();
  EXPECT_EQ(agent->GetElementValue(), nullptr);
  EXPECT_EQ(typed->GetRefCount(), before);
  EXPECT_FALSE(agent->IsOutputSet());

  VORPathElementAgent* untyped = new VORPathElementAgent("B", "NoSuchInterface", 0);
  EXPECT_EQ(untyped->GetElementTypeCount(), 0);
  EXPECT_EQ(untyped->CheckPath(pickable, 0), nullptr);
  VORCommandDeletion(untyped);
  VORCommandDeletion(agent);
  EXPECT_FALSE(VORCommandEngine::IsAlive(agent));
}

// A derived check's search answers for the base check that follows it only on the path searched,
// while that path lives, and for an interface that is one of the agent's element types.
TEST_F(DialogEngineTest, PathAgentTakesASearchsAnswerOnlyForThatPathAndItsTypes) {
  VORPathElementAgent* agent = new VORPathElementAgent("A", PickableName(), 0);
  VORPathElementAgent* untyped = new VORPathElementAgent("B", "NoSuchInterface", 0);
  ASSERT_TRUE(agent && untyped);
  auto search = [](VORPathElement* p) {
    VORBaseUnknown* found = p->SearchInterface(PickableIid());
    if (found) found->Release();
    return found != nullptr;
  };
  VORPathElement* pickable = PickablePath();
  VORPathElement* plain = PlainPath();

  ASSERT_TRUE(search(pickable));
  EXPECT_EQ(agent->CheckPath(plain, 0), nullptr) << "another path";
  ASSERT_TRUE(search(pickable));
  EXPECT_EQ(untyped->CheckPath(pickable, 0), nullptr) << "a type the agent does not take";
  ASSERT_TRUE(search(pickable));
  EXPECT_EQ(agent->CheckPath(pickable, 0), pickable);
  EXPECT_EQ(agent->CheckPath(pickable, 0), pickable) << "the walk, once the answer is taken";

  // A path that goes after its search; the next path of the same size mostly gets its block.
  VORPathElement* gone = new VORPathElement;
  gone->AddChildElement(Object(true));
  ASSERT_TRUE(search(gone));
  gone->Release();
  VORPathElement* next = new VORPathElement;
  next->AddChildElement(Object(false));
  EXPECT_EQ(agent->CheckPath(next, 0), nullptr) << "a new path where a searched one was";
  next->Release();

  VORCommandDeletion(untyped);
  VORCommandDeletion(agent);
}

// Counts the questions for the pickable interface, and may search another path while asked.
class AskedObject : public VORBaseUnknown {
 public:
  explicit AskedObject(bool pickable) : _pickable(pickable) {}
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (iid == PickableIid()) {
      ++asked;
      std::function<void()> nested;
      nested.swap(during);
      if (nested) nested();
    }
    if (out && _pickable && iid == PickableIid()) {
      AddRef();
      *out = this;
      return S_OK;
    }
    return VORBaseUnknown::QueryInterface(iid, out);
  }
  int asked = 0;
  std::function<void()> during;

 private:
  bool _pickable;
};

// What a search found is kept with the path searched: the check that follows takes it without
// walking the path, unless the path grew since or a later search found nothing; a search made
// inside an object's QueryInterface keeps its answer with its own path.
TEST_F(DialogEngineTest, ASearchsAnswerIsKeptWithItsPathUntilItGrowsOrASearchFails) {
  VORPathElementAgent* agent = new VORPathElementAgent("A", PickableName(), 0);
  ASSERT_NE(agent, nullptr);
  std::vector<VORBaseUnknown*> owned;
  auto object = [&](bool pickable) {
    AskedObject* o = new AskedObject(pickable);
    owned.push_back(o);
    return o;
  };
  auto path = [&](std::initializer_list<AskedObject*> objects) {
    VORPathElement* p = new VORPathElement;
    for (AskedObject* o : objects) p->AddChildElement(o);
    owned.push_back(p);
    return p;
  };
  auto search = [](VORPathElement* p, const IID& iid) {
    VORBaseUnknown* found = p->SearchInterface(iid);
    if (found) found->Release();
    return found != nullptr;
  };
  auto asked = [](VORPathElement* p) {
    int total = 0;
    for (int i = 0; i < p->GetSize(); ++i) total += static_cast<AskedObject*>((*p)[i])->asked;
    return total;
  };
  struct Case {
    const char* name;
    std::function<VORPathElement*()> prepare;  // the path to check, after what the case does
    bool walks;
  };
  VORPathElement* inner = nullptr;
  const Case cases[] = {
      {"a search that found", [&] {
         VORPathElement* p = path({object(false), object(true)});
         EXPECT_TRUE(search(p, PickableIid()));
         return p;
       }, false},
      {"a path that grew after the search", [&] {
         VORPathElement* p = path({object(false), object(true)});
         EXPECT_TRUE(search(p, PickableIid()));
         p->AddChildElement(object(false));
         return p;
       }, true},
      {"a search that found nothing after one that found", [&] {
         VORPathElement* p = path({object(false), object(true)});
         EXPECT_TRUE(search(p, PickableIid()));
         EXPECT_FALSE(search(p, IID_VORIZEPNavObjDesc));
         return p;
       }, true},
      {"a search nested inside a QueryInterface", [&] {
         inner = path({object(false), object(true)});
         AskedObject* leaf = object(true);
         VORPathElement* outer = path({object(false), leaf});
         leaf->during = [&] { EXPECT_TRUE(search(inner, PickableIid())); };
         EXPECT_TRUE(search(outer, PickableIid()));
         return outer;
       }, false},
      {"the path searched inside it", [&] { return inner; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VORPathElement* p = c.prepare();
    const int before = asked(p);
    EXPECT_EQ(agent->CheckPath(p, 0), p);
    EXPECT_EQ(asked(p) > before, c.walks);
  }
  VORCommandDeletion(agent);
  for (auto it = owned.rbegin(); it != owned.rend(); ++it) (*it)->Release();
}

// Two states: the first pick leads from "First" to "Second", the second ends the command.
// "Second" listens with two agents; a transition needs both, so each pick goes to the first
// agent that is not valuated yet.
class TwoStepCommand : public VORStateCommand {
 public:
  TwoStepCommand() : VORStateCommand("TwoStep", VORCommandModeExclusive) {}
  ~TwoStepCommand() override {
    for (VORPathElementAgent*& a : agents) {
      if (a) VORCommandDeletion(a);
      a = nullptr;
    }
  }
  VORBoolean Count(void*) {
    ++actions;
    return VORTrue;
  }
  VORPathElementAgent* agents[3] = {nullptr, nullptr, nullptr};
  VORDialogState* second = nullptr;
  int actions = 0;

 protected:
  void BuildGraph() override {
    VORDialogState* first = GetInitialState("First");
    second = AddDialogState("Second");
    for (VORPathElementAgent*& a : agents) a = new VORPathElementAgent("Step", PickableName());
    first->AttachAgent(agents[0]);
    second->AttachAgent(agents[1]);
    second->AttachAgent(agents[2]);
    VORDialogAction* count = Action(static_cast<VORCommandMethod>(&TwoStepCommand::Count));
    AddTransition(first, second, IsOutputSetCondition(agents[0]), count);
    // Added first but needs the third agent: transitions are tried in the order they were added.
    VORDialogCondition* third = IsOutputSetCondition(agents[2]);
    AddTransition(second, nullptr, third, count);
    AddTransition(second, second, IsOutputSetCondition(agents[1]), nullptr);
  }
};

TEST_F(DialogEngineTest, TransitionsLeadFromStateToStateUntilTheEnd) {
  VORHostInput::OpenEditor("Doc", "Select");
  TwoStepCommand* cmd = new TwoStepCommand;
  VORCommandEngine::Pump();
  recorder.RecordOnly(
      {VORHostEvent_StateEntered, VORHostEvent_TransitionFired, VORHostEvent_CommandDestroyed});
  recorder.Take();
  ASSERT_EQ(VORHostInput::Pick(PickablePath(), 0), 1);
  EXPECT_EQ(cmd->GetCurrentState(), cmd->second);
  EXPECT_FALSE(cmd->agents[0]->IsOutputSet());  // the source state's agents are reset
  EXPECT_EQ(cmd->actions, 1);
  // The second state's first agent takes this pick; its own transition loops back to "Second",
  // which resets both agents of the state.
  ASSERT_EQ(VORHostInput::Pick(PickablePath(), 0), 1);
  EXPECT_EQ(cmd->GetCurrentState(), cmd->second);
  EXPECT_FALSE(cmd->agents[1]->IsOutputSet());
  // Valuated directly, the third agent ends the command at the next pump.
  cmd->agents[2]->Accept(nullptr, 0);
  VORCommandEngine::Pump();
  EXPECT_FALSE(VORCommandEngine::IsAlive(cmd));
  EXPECT_TRUE(EventsAre(recorder, {
                                      "transition-fired TwoStep First -> Second",
                                      "state-entered TwoStep Second",
                                      "transition-fired TwoStep Second -> Second",
                                      "state-entered TwoStep Second",
                                      "transition-fired TwoStep Second -> (end)",
                                      "command-destroyed TwoStep",
                                  }));
}

}  // namespace

namespace {

// A hover asks the focused command's current agents, through CheckPath, and changes nothing: no
// valuation, no event, no transition; the graph is there to be shown.
TEST_F(DialogEngineTest, PreselectionAsksTheCurrentAgentsAndChangesNothing) {
  VORFrmEditor* editor = VORHostInput::OpenEditor("Doc", "Select");
  ASSERT_NE(editor, nullptr);
  VORPathElement* plain = PlainPath();
  VORPathElement* pickable = PickablePath();
  VORString who;
  EXPECT_EQ(VORHostInput::Preselect(plain, &who), 1);  // Select would take anything
  EXPECT_EQ(who, "Select");
  ASSERT_EQ(VORHostInput::StartCommand("PickCommand", nullptr), S_OK);
  auto* sc = static_cast<PickCommand*>(Focused(editor));
  ASSERT_NE(sc, nullptr);
  ASSERT_EQ(sc->GetStateCount(), 1);
  EXPECT_EQ(sc->GetState(0), sc->GetCurrentState());
  EXPECT_EQ(sc->GetState(1), nullptr);
  ASSERT_EQ(sc->GetTransitionCount(), 1);
  EXPECT_EQ(sc->GetTransition(0)->GetSource(), sc->GetCurrentState());
  EXPECT_EQ(sc->GetTransition(0)->GetTarget(), nullptr);
  EXPECT_EQ(sc->GetTransition(-1), nullptr);

  recorder.Take();
  EXPECT_EQ(VORHostInput::Preselect(plain, nullptr), 0);
  who = VORString();
  EXPECT_EQ(VORHostInput::Preselect(pickable, &who), 1);
  EXPECT_EQ(who, "Picked");
  EXPECT_EQ(VORHostInput::Preselect(nullptr, &who), 0);
  EXPECT_TRUE(recorder.Take().empty());
  EXPECT_FALSE(sc->agent->IsOutputSet());
  EXPECT_EQ(LastAcquired().runs, 0);
  EXPECT_TRUE(VORCommandEngine::IsAlive(sc));

  // The pick that follows is taken as if nobody had asked.
  EXPECT_EQ(VORHostInput::Pick(pickable, 0), 1);
  EXPECT_EQ(LastAcquired().runs, 1);
  EXPECT_EQ(VORHostInput::Preselect(pickable, nullptr), 1);  // Select is back
  VORHostInput::CloseEditor(editor);
  EXPECT_EQ(VORHostInput::Preselect(pickable, nullptr), 0);  // no editor, no focus
}

}  // namespace
