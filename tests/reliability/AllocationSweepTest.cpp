// Every allocation of each road of the library fails in turn, one kind of allocation at a time:
//  - the host's component allocator (commands, agents, states, conditions, ...) and the
//    non-throwing global new (the library's own lists) give null: every run must end without a
//    crash, a leak or a host fault, in one of the outcomes the library documents, and the
//    command never waits for a cancel that only a failure made necessary;
//  - the value allocator (strings, lists, the host's containers) and the throwing global new as
//    the host's code calls it never give null: the policy is to end the process at once, so each
//    of those runs is a death test that expects the one line on stderr.
// Each sweep goes n = 1, 2, ... until a run in which nothing failed, and prints per road how many
// failures of each kind it injected.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "RelEventLog.h"
#include "RelHostNewFailures.h"
#include "RelNothrowFailures.h"
#include "RelProbeCmdBase.h"
#include "RelProbeJournal.h"
#include "RelProbeSimpleCommand.h"
#include "RelScenario.h"
#include "VORCommandDeletion.h"
#include "VORCommandEngine.h"
#include "VORComponentAllocator.h"
#include "VORFrmEditor.h"
#include "VORHost.h"
#include "VORHostInput.h"
#include "VORImmObjectDescAgent.h"
#include "VORImmZEPGenCmdModule.h"
#include "VORListValVORString.h"
#include "VORValueAllocator.h"

namespace reliability {
namespace {

enum class Injector { HostAllocator, NothrowNew };

const char* const kPlainSuccess = "objects acquired, action ran, command ended";
const char* const kProbeSuccess = "objects acquired, RunCommand saw them, command ended";
const char* const kCmdBaseSuccess = "sign-on started; selection handed over, cancelled";
const char* const kSignOnSuccess = "saved default put back, command ended at once";

const char* InjectorName(Injector injector) {
  return injector == Injector::HostAllocator ? "host allocator" : "nothrow new";
}

void Arm(Injector injector, long n) {
  if (injector == Injector::HostAllocator) {
    VORComponentAllocator::FailNthAllocation(n);
  } else {
    RelNothrowFailures::FailNth(n);
  }
}

// Cancels the injection and gives the number of failures it injected.
long Disarm(Injector injector, long hostInjectedBefore) {
  if (injector == Injector::HostAllocator) {
    VORComponentAllocator::FailNthAllocation(0);
    return VORComponentAllocator::InjectedFailures() - hostInjectedBefore;
  }
  long injected = RelNothrowFailures::InjectedFailures();
  RelNothrowFailures::FailNth(0);
  return injected;
}

std::string Text(const VORString* s) {
  return s ? (s->IsNull() ? "(null)" : s->ConvertToChar()) : "(none)";
}

// The objects of every road: a descriptor of a core type whose name the agent's lists do not
// hold, a tree node, each with an implementation object, and a path root -> each.
struct RoadWorld {
  RelScenario scenario;
  RelEventLog log;
  VORFrmEditor* editor = nullptr;
  RelNavObject* descriptorObject = nullptr;
  RelNavObject* treeNodeObject = nullptr;
  VORPathElement* descriptorPath = nullptr;
  VORPathElement* treeNodePath = nullptr;

  void Build() {
    scenario.Start();
    RelProbeCmdBase::Register();
    RelProbeSimpleCommand::Register();
    RelNavObjectTraits descriptor;
    descriptor.descriptor = true;
    descriptor.typeName = RelScenario::CoreTypeName(0);
    RelNavObjectTraits treeNode;
    treeNode.treeNode = true;
    descriptorObject = scenario.AddObject(descriptor);
    treeNodeObject = scenario.AddObject(treeNode);
    descriptorPath = scenario.AddPath(descriptorObject);
    treeNodePath = scenario.AddPath(treeNodeObject);
    editor = scenario.OpenEditor("Sweep", "Select");
    RelProbeJournal::Clear();
    log.Clear();
  }
  // The descriptor interface of the descriptor object, as the agent hands it over from a set.
  VORBaseUnknown* DescriptorInterface() {
    void* out = nullptr;
    descriptorObject->QueryInterface(IID_VORIZEPNavObjDesc, &out);
    VORBaseUnknown* p = static_cast<VORBaseUnknown*>(out);
    if (p) p->Release();
    return p;
  }
  int Created(const char* name) const { return log.Count(VORHostEvent_CommandCreated, name); }
  int Destroyed(const char* name) const { return log.Count(VORHostEvent_CommandDestroyed, name); }
};

// One road: Prepare runs before the injection is armed, Run under it; Run checks the documented
// fallbacks and names the outcome it saw.
struct Road {
  const char* name;
  const char* success;  // the outcome of a run in which nothing failed
  std::function<void(RoadWorld&)> prepare;
  std::function<std::string(RoadWorld&, Injector, bool injected)> run;
};

bool HasReport(const RoadWorld& w, const std::string& subject, const std::string& detailPart) {
  for (const RelEventLog::Entry& e : w.log.Entries()) {
    if (e.kind == VORHostEvent_Report && e.subject == subject &&
        e.detail.find(detailPart) != std::string::npos)
      return true;
  }
  return false;
}

// The simple command, created by name (the library's factory) or as a derived probe, fed by a
// pick or by the selection taken on entry.
std::string RunSimpleCommand(RoadWorld& w, Injector injector, bool probe, bool bySelection) {
  const char* key = probe ? RelProbeSimpleCommand::Key() : "VORImmSimpleCommand";
  HRESULT started = VORHostInput::StartCommand(key, nullptr);
  int created = w.Created(key);
  int taken = bySelection ? 0 : VORHostInput::Pick(w.descriptorPath, 0);
  // An agent that could not keep its list refuses the descriptor: then, and only then, the
  // command still waits for an object and is cancelled here.
  const bool listLost = HasReport(w, "ImmersiveObject", "type list not kept");
  // A selection the host could not offer on entry (its set not allocated) leaves the command
  // waiting for a pick, as if nothing had been selected: a pick then ends it.
  bool pickedAfterSelection = false;
  if (bySelection && created > w.Destroyed(key) && !listLost) {
    pickedAfterSelection = true;
    taken = VORHostInput::Pick(w.descriptorPath, 0);
    EXPECT_EQ(taken, 1);
  }
  int endedByItself = w.Destroyed(key);
  if (created > endedByItself) VORHostInput::CancelFocused();
  int fired = 0;
  int valuated = 0;
  for (const RelEventLog::Entry& e : w.log.Entries()) {
    if (e.kind == VORHostEvent_TransitionFired) ++fired;
    if (e.kind == VORHostEvent_AgentValuated) ++valuated;
  }
  int handed = RelProbeJournal::Count(RelProbeJournal::ObjectsHanded);

  EXPECT_EQ(created, w.Destroyed(key)) << "every command created is gone at the end\n"
                                       << w.log.Dump();
  EXPECT_LE(created, 1);
  if (FAILED(started)) {
    EXPECT_EQ(created, 0) << "a failed start builds nothing";
    return "the command could not be allocated: start failed, nothing built";
  }
  EXPECT_EQ(created, 1) << w.log.Dump();
  if (listLost) {
    EXPECT_EQ(injector, Injector::NothrowNew);
    if (!bySelection) {
      EXPECT_EQ(taken, 0) << "a lost list refuses every core-type path";
      EXPECT_EQ(endedByItself, 0);
      return "agent's list not kept: the descriptor refused, the command waits: cancelled";
    }
  }
  EXPECT_EQ(endedByItself, 1) << "the command ends by itself, whatever failed\n" << w.log.Dump();
  if (!fired) {
    EXPECT_EQ(handed, 0);
    EXPECT_EQ(valuated, 0) << "the graph failed before the agent could take anything";
    return "graph incomplete: the command ended at once, nothing acquired";
  }
  if (HasReport(w, key, "action not allocated")) {
    EXPECT_EQ(handed, 0);
    return "action not allocated: the transition ended the command without RunCommand";
  }
  const char* const kPickedAfterSelection =
      "selection not offered on entry: a pick then ended the command";
  if (!probe) {
    if (pickedAfterSelection) return kPickedAfterSelection;
    return listLost ? "agent's list not kept: the tree node acquired, command ended"
                    : kPlainSuccess;
  }

  std::vector<VORBaseUnknown*> expected;
  if (listLost) {
    expected = {w.treeNodeObject};
  } else if (bySelection && !pickedAfterSelection) {
    expected = {w.DescriptorInterface(), w.treeNodeObject};
  } else {
    expected = {w.descriptorObject};
  }
  if (handed == 0) {
    EXPECT_EQ(injector, Injector::NothrowNew)
        << "only a list that cannot be allocated keeps RunCommand from running";
    return "no list for the acquired objects: action returned without RunCommand";
  }
  EXPECT_EQ(handed, 1);
  const RelProbeJournal::Record* record = nullptr;
  for (const RelProbeJournal::Record& r : RelProbeJournal::Records()) {
    if (r.kind == RelProbeJournal::ObjectsHanded) record = &r;
  }
  if (record) {
    EXPECT_EQ(record->items, expected) << "RunCommand sees every acquired object, in order";
  }
  if (listLost) return "agent's list not kept: the descriptor refused, RunCommand saw the rest";
  if (pickedAfterSelection) return kPickedAfterSelection;
  return kProbeSuccess;
}

// The selection base: built while "Select" holds the focus (so it starts a sign-on command),
// handed a selection of two paths, then cancelled.
std::string RunCmdBase(RoadWorld& w, Injector injector, bool injected) {
  (void)injected;
  RelProbeCmdBaseOptions options;
  HRESULT started = VORHostInput::StartCommand(RelProbeCmdBase::Key(), &options);
  const void* probe = nullptr;
  for (const RelProbeJournal::Record& r : RelProbeJournal::Records()) {
    if (r.kind == RelProbeJournal::Built) probe = r.probe;
  }
  int signOns = w.Created("VORImmCmdSSOLogin");
  VORPathElement* selection[] = {w.descriptorPath, w.treeNodePath};
  VORHostInput::Select(selection, 2);
  if (probe && VORCommandEngine::IsAlive(probe)) {
    VORCommand* command = static_cast<RelProbeCmdBase*>(const_cast<void*>(probe));
    command->Cancel(nullptr, nullptr);
    VORCommandEngine::Pump();
  }
  if (signOns > w.Destroyed("VORImmCmdSSOLogin")) VORHostInput::CancelFocused();

  EXPECT_EQ(RelProbeJournal::Count(RelProbeJournal::LateCall), 0) << "no call reaches a dead probe";
  EXPECT_EQ(signOns, w.Destroyed("VORImmCmdSSOLogin")) << w.log.Dump();
  if (FAILED(started) || !probe) {
    EXPECT_TRUE(FAILED(started) && !probe);
    EXPECT_EQ(signOns, 0);
    return "the command could not be allocated: start failed, nothing built";
  }
  EXPECT_FALSE(VORCommandEngine::IsAlive(probe));
  EXPECT_EQ(RelProbeJournal::Count(RelProbeJournal::Destroyed, probe), 1);
  EXPECT_EQ(Text(w.editor->GetDefaultCommand()), "Select")
      << "cancel puts the default command back";
  EXPECT_EQ(Text(&SavedDefaultCommand), "Select");
  EXPECT_LE(signOns, 1);

  int panels = RelProbeJournal::Count(RelProbeJournal::PanelCreated);
  int objects = RelProbeJournal::Count(RelProbeJournal::ObjectsHanded);
  int paths = RelProbeJournal::Count(RelProbeJournal::PathsHanded);
  EXPECT_LE(panels, 1);
  EXPECT_EQ(objects, paths) << "both hooks or neither";
  std::string outcome = signOns ? "sign-on started" : "sign-on not allocated, construction went on";
  if (objects == 0) {
    if (panels == 1) {
      EXPECT_EQ(injector, Injector::NothrowNew) << "only the lists' allocation stops a hand-over";
      return outcome + "; panel made, lists not allocated: no hook, no reference taken";
    }
    return outcome + "; no selection notification reached the command";
  }
  EXPECT_EQ(panels, 1);
  for (const RelProbeJournal::Record& r : RelProbeJournal::Records()) {
    if (r.kind == RelProbeJournal::ObjectsHanded) {
      std::vector<VORBaseUnknown*> expected = {w.descriptorObject->GetImpl(0),
                                               w.treeNodeObject->GetImpl(0)};
      EXPECT_EQ(r.items, expected);
      EXPECT_EQ(r.refs, (std::vector<unsigned long>{2, 2})) << "one reference more during the hook";
    }
    if (r.kind == RelProbeJournal::PathsHanded) {
      std::vector<VORBaseUnknown*> expected = {w.descriptorPath, w.treeNodePath};
      EXPECT_EQ(r.items, expected);
      // Held by the scenario, by the selection and by the base for the hook.
      EXPECT_EQ(r.refs, (std::vector<unsigned long>{3, 3}));
    }
  }
  return outcome + "; selection handed over, cancelled";  // kCmdBaseSuccess when signed on
}

// The sign-on command, created by name while the editor's default command is the sign-on
// command itself and a selection base has saved "Select" before.
void PrepareSignOn(RoadWorld& w) {
  VORHostInput::StartCommand(RelProbeCmdBase::Key(), nullptr);
  for (const RelProbeJournal::Record& r : RelProbeJournal::Records()) {
    if (r.kind == RelProbeJournal::Built && VORCommandEngine::IsAlive(r.probe)) {
      static_cast<RelProbeCmdBase*>(const_cast<void*>(r.probe))->Cancel(nullptr, nullptr);
    }
  }
  VORCommandEngine::Pump();
  ASSERT_EQ(Text(&SavedDefaultCommand), "Select");
  w.editor->SetDefaultCommand(VORString("VORImmCmdSSOLogin"));
  RelProbeJournal::Clear();
  w.log.Clear();
}

std::string RunSignOn(RoadWorld& w, Injector, bool) {
  HRESULT started = VORHostInput::StartCommand("VORImmCmdSSOLogin", nullptr);
  int created = w.Created("VORImmCmdSSOLogin");
  int endedByItself = w.Destroyed("VORImmCmdSSOLogin");
  if (created > endedByItself) VORHostInput::CancelFocused();
  EXPECT_EQ(created, w.Destroyed("VORImmCmdSSOLogin")) << w.log.Dump();
  if (FAILED(started)) {
    EXPECT_EQ(created, 0);
    EXPECT_EQ(Text(w.editor->GetDefaultCommand()), "VORImmCmdSSOLogin");
    return "the command could not be allocated: start failed, default command untouched";
  }
  EXPECT_EQ(Text(w.editor->GetDefaultCommand()), "Select")
      << "activation puts the saved default back";
  EXPECT_EQ(endedByItself, created) << "the sign-on command never waits for a cancel";
  int fired = 0;
  for (const RelEventLog::Entry& e : w.log.Entries())
    if (e.kind == VORHostEvent_TransitionFired) ++fired;
  if (created == 2) {
    // The editor's default command is the sign-on command: it comes back (once a pump) when
    // the first ends without its graph, and the second runs whole.
    EXPECT_EQ(fired, 1);
    return "graph incomplete: ended at once; the default brought it back, which ended as usual";
  }
  EXPECT_EQ(created, 1);
  EXPECT_EQ(fired, 1);
  return kSignOnSuccess;
}

std::vector<Road> Roads() {
  auto none = [](RoadWorld&) {};
  auto selectBoth = [](RoadWorld& w) {
    VORPathElement* selection[] = {w.descriptorPath, w.treeNodePath};
    VORHostInput::Select(selection, 2);
    RelProbeJournal::Clear();
    w.log.Clear();
  };
  return {
      {"simple command by name, pick", kPlainSuccess, none,
       [](RoadWorld& w, Injector i, bool) { return RunSimpleCommand(w, i, false, false); }},
      {"simple command by name, selection on entry", kPlainSuccess, selectBoth,
       [](RoadWorld& w, Injector i, bool) { return RunSimpleCommand(w, i, false, true); }},
      {"derived simple command, pick", kProbeSuccess, none,
       [](RoadWorld& w, Injector i, bool) { return RunSimpleCommand(w, i, true, false); }},
      {"derived simple command, selection on entry", kProbeSuccess, selectBoth,
       [](RoadWorld& w, Injector i, bool) { return RunSimpleCommand(w, i, true, true); }},
      {"derived selection base, focus Select, selection, cancel", kCmdBaseSuccess, none,
       RunCmdBase},
      {"sign-on command by name", kSignOnSuccess, PrepareSignOn, RunSignOn},
  };
}

class AllocationSweep : public ::testing::TestWithParam<Injector> {};

TEST_P(AllocationSweep, EveryAllocationOfEveryRoadFailsInTurn) {
  const Injector injector = GetParam();
  long injectedOnAllRoads = 0;
  for (const Road& road : Roads()) {
    SCOPED_TRACE(road.name);
    std::map<std::string, int> outcomes;
    long injectedRuns = 0;
    const long kMaxRuns = 5000;  // far above any road's allocations; a guard against a loop
    for (long n = 1; n <= kMaxRuns; ++n) {
      SCOPED_TRACE("failing allocation " + std::to_string(n));
      RoadWorld world;
      world.Build();
      road.prepare(world);
      ASSERT_EQ(VORHost::FaultCount(), 0) << VORHost::LastFault();
      long hostBefore = VORComponentAllocator::InjectedFailures();
      Arm(injector, n);
      std::string outcome = road.run(world, injector, true);
      long injected = Disarm(injector, hostBefore);
      EXPECT_EQ(VORHost::FaultCount(), 0) << VORHost::LastFault();
      EXPECT_EQ(world.scenario.Finish(), "");
      if (HasFailure()) {
        ADD_FAILURE() << "road '" << road.name << "' with " << InjectorName(injector)
                      << " allocation " << n << " failing: " << outcome;
        return;
      }
      if (injected == 0) {
        EXPECT_EQ(outcome, road.success) << "a run without a failure takes the whole road";
        break;
      }
      ++injectedRuns;
      ++injectedOnAllRoads;
      ++outcomes[outcome];
    }
    std::printf("[sweep] %-58s %-14s %3ld injected failures\n", road.name, InjectorName(injector),
                injectedRuns);
    for (const auto& entry : outcomes)
      std::printf("[sweep]     %3d x %s\n", entry.second, entry.first.c_str());
  }
  // A tool that takes over operator new (valgrind does, unless told not to intercept the test
  // binary's) would leave the sweep with nothing injected.
  EXPECT_GT(injectedOnAllRoads, 0) << "no allocation was made to fail: is the injector bypassed?";
  VORHost::Reset();
}

INSTANTIATE_TEST_SUITE_P(Injectors, AllocationSweep,
                         ::testing::Values(Injector::HostAllocator, Injector::NothrowNew),
                         [](const ::testing::TestParamInfo<Injector>& info) {
                           return info.param == Injector::HostAllocator
                                      ? std::string("HostAllocator")
                                      : std::string("NothrowNew");
                         });

// The allocations that never give null: the value allocator's and the throwing new that the
// host's code calls. Each road is counted in a clean run; then each of its allocations of that
// kind fails in turn, in a child process that must end with the policy's line.
enum class EndingInjector { ValueAllocator, HostNew };

struct RoadAllocations {
  long value = 0;
  long hostNew = 0;
};

RoadAllocations CountAllocations(const Road& road) {
  RoadWorld world;
  world.Build();
  road.prepare(world);
  RoadAllocations counted;
  const long before = VORValueAllocator::AllocationCount();
  RelHostNewFailures::Watch(0);
  std::string outcome = road.run(world, Injector::HostAllocator, false);
  counted.hostNew = RelHostNewFailures::Stop();
  counted.value = VORValueAllocator::AllocationCount() - before;
  EXPECT_EQ(outcome, road.success);
  EXPECT_EQ(world.scenario.Finish(), "");
  return counted;
}

// Runs in the child: returns only when the n-th allocation was never asked for.
void RunWithEndingFailure(const Road& road, EndingInjector injector, long n) {
  RoadWorld world;
  world.Build();
  road.prepare(world);
  if (injector == EndingInjector::ValueAllocator) {
    VORValueAllocator::FailNthAllocation(n);
  } else {
    RelHostNewFailures::Watch(n);
  }
  road.run(world, Injector::HostAllocator, true);
}

TEST(AllocationSweepDeathTest, EveryValueAndHostContainerAllocationEndsTheProcess) {
  ::testing::FLAGS_gtest_death_test_style = "fast";
  long endedOnAllRoads = 0;
  for (const Road& road : Roads()) {
    SCOPED_TRACE(road.name);
    CountAllocations(road);  // fills what the process builds once, such as lazy registrations
    const RoadAllocations counted = CountAllocations(road);
    ASSERT_FALSE(HasFailure());
    struct Kind {
      EndingInjector injector;
      const char* name;
      long count;
      const char* line;
    };
    const Kind kinds[] = {
        {EndingInjector::ValueAllocator, "value allocator", counted.value,
         "VORHost: out of memory: cannot allocate [0-9]+ bytes for [A-Za-z_ ]+"},
        {EndingInjector::HostNew, "host's new", counted.hostNew,
         "VORHost: out of memory: a host container could not allocate"},
    };
    for (const Kind& kind : kinds) {
      for (long n = 1; n <= kind.count; ++n) {
        SCOPED_TRACE(std::string(kind.name) + " allocation " + std::to_string(n));
        EXPECT_EXIT(RunWithEndingFailure(road, kind.injector, n),
                    ::testing::KilledBySignal(SIGABRT), kind.line);
        if (HasFailure()) return;
      }
      endedOnAllRoads += kind.count;
      std::printf("[sweep] %-58s %-14s %3ld injected failures, each ended the process\n", road.name,
                  kind.name, kind.count);
    }
  }
  EXPECT_GT(endedOnAllRoads, 0) << "no allocation was made to fail: is the injector bypassed?";
  VORHost::Reset();
}

}  // namespace
}  // namespace reliability

namespace reliability {
namespace {

// The agent's own name lists (its constructor's copy and the setters' first list) fail in turn:
// a copy that cannot be made leaves the agent refusing every path that list could refuse (and
// further names for it are refused with E_FAIL), a setter whose list cannot be made gives E_FAIL
// and changes nothing. Whatever fails, the agent never lets through a path its lists refuse.
TEST(AllocationSweepAgentLists, NameListsThatCannotBeAllocatedChangeNothing) {
  long injectedRuns = 0;
  for (long n = 1; n <= 100; ++n) {
    SCOPED_TRACE("failing non-throwing allocation " + std::to_string(n));
    RelScenario scenario;
    scenario.Start();
    RelNavObjectTraits port;
    port.descriptor = true;
    port.typeName = RelScenario::CoreTypeName(5);
    RelNavObjectTraits reference = port;
    reference.typeName = RelScenario::CoreTypeName(0);
    VORPathElement* portPath = scenario.AddPath(scenario.AddObject(port));
    VORPathElement* referencePath = scenario.AddPath(scenario.AddObject(reference));
    VORListValVORString portName;
    portName.Append(VORString("PLMPort"));
    VORListValVORString referenceName;
    referenceName.Append(VORString("PLMCoreReference"));

    RelNothrowFailures::FailNth(n);
    VORImmObjectDescAgent* agent =
        new VORImmObjectDescAgent(VORString("Sweep"), 0, &portName, nullptr);
    ASSERT_NE(agent, nullptr);
    const bool copyFailed = RelNothrowFailures::InjectedFailures() > 0;
    const HRESULT nonSupported = agent->SetNonSupportedType(&portName);
    const long afterNon = RelNothrowFailures::InjectedFailures();
    const HRESULT supported = agent->SetSupportedType(&referenceName);
    const bool supportedFailed = RelNothrowFailures::InjectedFailures() > afterNon;
    const bool nonFailed = afterNon > (copyFailed ? 1 : 0);
    const long injected = RelNothrowFailures::InjectedFailures();
    RelNothrowFailures::FailNth(0);

    EXPECT_EQ(nonSupported, copyFailed || nonFailed ? E_FAIL : S_OK);
    EXPECT_EQ(supported, supportedFailed ? E_FAIL : S_OK);
    EXPECT_EQ(agent->CheckPath(portPath, 0), nullptr) << "refused by every list, kept or lost";
    // The supported list lets the reference through; without it, only a non-supported list
    // that was kept does.
    const bool referencePasses = !supportedFailed || !copyFailed;
    EXPECT_EQ(agent->CheckPath(referencePath, 0), referencePasses ? referencePath : nullptr);
    VORCommandDeletion(agent);
    EXPECT_EQ(scenario.Finish(), "");
    if (HasFailure()) return;
    if (injected == 0) break;
    ++injectedRuns;
  }
  EXPECT_GT(injectedRuns, 0);
  std::printf("[sweep] %-58s %-14s %3ld injected failures\n",
              "agent name lists: constructor copy, setters", "nothrow new", injectedRuns);
  VORHost::Reset();
}

}  // namespace
}  // namespace reliability
