/*
 * Checks the module loader together with what depends on it: the command dictionary, the event
 * stream and the tracking of live classes. A test loads a shared object, reaches its exports
 * through Resolve, and creates components by the names that the module registered. Loads are
 * counted per real file, and the unload that undoes the last of them retires the names the module
 * registered. From then on the addresses resolved from it are dead, so a test that loads the
 * module again resolves its functions again. Some tests attach a listener to the event stream, and
 * where they attach it decides which events they see.
 */
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "HostCoreTest.h"
#include "VORBaseUnknown.h"
#include "VORCommandDictionary.h"
#include "VOREventStream.h"
#include "VORModuleLoader.h"

namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;

// The paths are supplied as macros from outside this source. kPlugin may name a module that has
// not been built, and its test is then skipped.
const char* const kTestModule = VOR_LOADER_TEST_MODULE;
const char* const kUnresolvedModule = VOR_UNRESOLVED_TEST_MODULE;
const char* const kPlugin = VOR_PLUGIN_MODULE;

// Resolve gives an untyped address, so nothing checks these signatures against the exports. They
// have to be changed together with the functions in the module.
typedef int (*CountCallFunction)();
typedef void* (*LastArgumentFunction)();

class ModuleLoaderTest : public HostCoreTest {
 protected:
  // Loads the test module and resolves its call counter; fails the test when either fails.
  int LoadTestModule(CountCallFunction* countCall) {
    // The checks here are EXPECT and not ASSERT because an ASSERT can only leave a function that
    // returns nothing. After a failure the helper still returns, possibly with a null function, so
    // callers test countCall before they use it.
    int handle = 0;
    EXPECT_THAT(VORModuleLoader::Load(kTestModule, &handle), Succeeded())
        << VORModuleLoader::LastError();
    void* address = nullptr;
    EXPECT_THAT(VORModuleLoader::Resolve(handle, "LoaderTestModule_CountCall", &address),
                Succeeded())
        << VORModuleLoader::LastError();
    *countCall = reinterpret_cast<CountCallFunction>(address);
    return handle;
  }
};

TEST_F(ModuleLoaderTest, LoadAttributesEntriesAndResolvesExports) {
  // The name must be unknown beforehand, or finding it later would not show that the load
  // registered it.
  EXPECT_EQ(VORCommandDictionary::IsAvailable("LoaderTestCommand"), 0);
  CountCallFunction countCall = nullptr;
  int handle = LoadTestModule(&countCall);
  ASSERT_GT(handle, 0);
  ASSERT_NE(countCall, nullptr);
  EXPECT_EQ(VORModuleLoader::LoadedCount(), 1);
  EXPECT_STREQ(VORModuleLoader::PathOf(handle), kTestModule);
  EXPECT_EQ(countCall(), 1);
  EXPECT_EQ(countCall(), 2);

  // The second load gives the first handle again and leaves LoadedCount at 1, because that counts
  // modules and not calls of Load.
  int again = 0;
  EXPECT_THAT(VORModuleLoader::Load(kTestModule, &again), Succeeded());
  EXPECT_EQ(again, handle) << "a loaded path keeps its handle";
  EXPECT_EQ(VORModuleLoader::LoadedCount(), 1);

  // The module's load-time entry creates through the module's factory.
  EXPECT_EQ(VORCommandDictionary::IsAvailable("LoaderTestCommand"), 1);
  // The address of this local serves as a marker. The dictionary hands it to the module's factory,
  // the module remembers it, and the export resolved below gives it back, which shows that the
  // call went through that factory with its argument intact.
  int argument = 0;
  VORBaseUnknown* made = VORCommandDictionary::Create("LoaderTestCommand", &argument);
  ASSERT_NE(made, nullptr);
  made->Release();
  void* address = nullptr;
  ASSERT_THAT(VORModuleLoader::Resolve(handle, "LoaderTestModule_LastFactoryArgument", &address),
              Succeeded());
  EXPECT_EQ(reinterpret_cast<LastArgumentFunction>(address)(), &argument);

  EXPECT_THAT(VORModuleLoader::Unload(handle), Succeeded());
}

TEST_F(ModuleLoaderTest, UnloadRetiresEntriesAndReloadStartsAfresh) {
  CountCallFunction countCall = nullptr;
  int handle = LoadTestModule(&countCall);
  ASSERT_NE(countCall, nullptr);
  EXPECT_EQ(countCall(), 1);
  EXPECT_EQ(countCall(), 2);
  // The module was loaded once here, so this single call really unloads it. countCall points into
  // code that is gone from now on and must not be called until it is resolved again.
  ASSERT_THAT(VORModuleLoader::Unload(handle), Succeeded());

  EXPECT_EQ(VORModuleLoader::LoadedCount(), 0);
  EXPECT_EQ(VORModuleLoader::PathOf(handle), nullptr);
  EXPECT_EQ(VORCommandDictionary::IsAvailable("LoaderTestCommand"), 0);
  EXPECT_EQ(VORCommandDictionary::Create("LoaderTestCommand", nullptr), nullptr)
      << "a retired entry must not reach unloaded code";
  // The address starts as a non-null value so that a failed Resolve has to clear it. A caller that
  // misses the error then holds null and not an old address.
  void* address = reinterpret_cast<void*>(0x1);
  EXPECT_THAT(VORModuleLoader::Resolve(handle, "LoaderTestModule_CountCall", &address), Failed());
  EXPECT_EQ(address, nullptr);
  EXPECT_THAT(VORModuleLoader::Unload(handle), Failed());

  int reloaded = LoadTestModule(&countCall);
  ASSERT_NE(countCall, nullptr);
  // A new number after the reload means that the retired handle cannot reach the new copy by
  // accident.
  EXPECT_NE(reloaded, handle) << "handles are not reused";
  EXPECT_EQ(countCall(), 1) << "load-time state is fresh after a reload";
  EXPECT_EQ(VORCommandDictionary::IsAvailable("LoaderTestCommand"), 1);
}

TEST_F(ModuleLoaderTest, EntriesRegisteredLaterByModuleCodeGoWithTheModule) {
  CountCallFunction countCall = nullptr;
  int handle = LoadTestModule(&countCall);
  void* address = nullptr;
  ASSERT_THAT(VORModuleLoader::Resolve(handle, "LoaderTestModule_RegisterLate", &address),
              Succeeded());
  // This name is registered by a call made after Load has returned. The loader therefore cannot
  // rely on noting only what was registered during the load, and has to tie the entry to the
  // module in another way.
  reinterpret_cast<void (*)()>(address)();
  EXPECT_EQ(VORCommandDictionary::IsAvailable("LoaderTestLateCommand"), 1);
  ASSERT_THAT(VORModuleLoader::Unload(handle), Succeeded());
  EXPECT_EQ(VORCommandDictionary::IsAvailable("LoaderTestLateCommand"), 0)
      << "its factory lies in the unloaded module";
}

// Records what the loader tells the event stream.
class ModuleEventRecorder : public VORHostEventListener {
 public:
  // The listener is attached for exactly the lifetime of the object. The destructor has to detach
  // it, or the stream would go on calling a recorder that has left its test's scope.
  ModuleEventRecorder() { VOREventStream::AddListener(this); }
  ~ModuleEventRecorder() override { VOREventStream::RemoveListener(this); }
  void OnHostEvent(const VORHostEvent& event) override {
    if (event.kind == VORHostEvent_ModuleLoaded || event.kind == VORHostEvent_ModuleUnloaded) {
      // The texts are copied into strings, so the lines stay valid after the event has been
      // delivered.
      lines.push_back(std::string(VOREventStream::KindName(event.kind)) + " " + event.subject);
    }
  }
  std::vector<std::string> lines;
};

// Records the reports (subject and detail) of the event stream.
class VORTestEventLines : public VORHostEventListener {
 public:
  VORTestEventLines() { VOREventStream::AddListener(this); }
  ~VORTestEventLines() override { VOREventStream::RemoveListener(this); }
  void OnHostEvent(const VORHostEvent& event) override {
    // Other kinds of event are dropped, so a test can state the full list of reports it expects.
    if (event.kind == VORHostEvent_Report)
      reports.push_back(std::string(event.subject) + ": " + event.detail);
  }
  std::vector<std::string> reports;
};

TEST_F(ModuleLoaderTest, LoadAndUnloadAreReportedWithThePath) {
  // The recorder is attached before the first load, so that this load is among the two lines
  // expected at the end.
  ModuleEventRecorder recorder;
  CountCallFunction countCall = nullptr;
  int handle = LoadTestModule(&countCall);
  int again = 0;
  VORModuleLoader::Load(kTestModule, &again);  // already loaded: nothing new to report
  // Two loads are held at this point. This call leaves one and reports nothing, and the next one
  // leaves none and is reported as the unload.
  VORModuleLoader::Unload(handle);             // undoes the second load only
  EXPECT_EQ(VORModuleLoader::LoadedCount(), 1);
  VORModuleLoader::Unload(handle);
  int failed = 0;
  // A failed load adds no line, which keeps the total at two.
  VORModuleLoader::Load("/nonexistent/module.so", &failed);
  ASSERT_EQ(recorder.lines.size(), 2u);
  EXPECT_THAT(recorder.lines[0], HasSubstr(kTestModule));
  EXPECT_THAT(recorder.lines[1], HasSubstr(kTestModule));
  EXPECT_NE(recorder.lines[0], recorder.lines[1]) << "loaded and unloaded are told apart";
}

TEST_F(ModuleLoaderTest, ResetUnloadsModulesAndDropsTheirEntries) {
  CountCallFunction countCall = nullptr;
  LoadTestModule(&countCall);
  ASSERT_EQ(VORModuleLoader::LoadedCount(), 1);
  // The reset unloads the module although the test still holds a load of it and passes no handle.
  VORHost::Reset();
  EXPECT_EQ(VORModuleLoader::LoadedCount(), 0);
  EXPECT_EQ(VORCommandDictionary::Create("LoaderTestCommand", nullptr), nullptr);
}

TEST_F(ModuleLoaderTest, FailuresNameTheFileAndTheReason) {
  // Named after the process: several builds may run their tests at once.
  std::string notModule =
      ::testing::TempDir() + "host_core_tests_not_a_module_" + std::to_string(getpid()) + ".so";
  { std::ofstream(notModule) << "this is text, not a shared object\n"; }
  std::string missing = ::testing::TempDir() + "host_core_tests_no_such_module.so";
  struct Row {
    const char* name;
    std::string path;
    const char* reason;
    const char* detail;  // from the system loader
  };
  const Row rows[] = {
      {"missing file", missing, "no such file", ""},
      {"not a module", notModule, "not a loadable module (", ""},
      {"a directory", ::testing::TempDir(), "not a regular file", ""},
      {"a module needing a missing symbol", kUnresolvedModule, "missing (",
       "LoaderTestNowhereDefined"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The handle starts at -1, so the 0 expected below must have been written by the failed load.
    int handle = -1;
    EXPECT_THAT(VORModuleLoader::Load(row.path.c_str(), &handle), Failed());
    EXPECT_EQ(handle, 0);
    EXPECT_THAT(VORModuleLoader::LastError(),
                AllOf(HasSubstr(row.path), HasSubstr(row.reason), HasSubstr(row.detail)));
  }
  // None of the failures leaves a module behind, not even the one where the file is a real module
  // and only a symbol is missing.
  EXPECT_EQ(VORModuleLoader::LoadedCount(), 0);
  std::remove(notModule.c_str());

  int handle = -1;
  EXPECT_THAT(VORModuleLoader::Load(nullptr, &handle), Failed());
  EXPECT_EQ(handle, 0);

  CountCallFunction countCall = nullptr;
  handle = LoadTestModule(&countCall);
  void* address = reinterpret_cast<void*>(0x1);
  EXPECT_THAT(VORModuleLoader::Resolve(handle, "NoSuchExport", &address), Failed());
  EXPECT_EQ(address, nullptr);
  // Resolve is given only a handle, yet the message names the module's path as well as the export
  // that was asked for.
  EXPECT_THAT(VORModuleLoader::LastError(),
              AllOf(HasSubstr(kTestModule), HasSubstr("NoSuchExport")));
}

TEST_F(ModuleLoaderTest, LoadsThePluginAndItsMarkerAnswersOne) {
  // The path may be empty or name a file that cannot be opened. Either way the test is skipped and
  // not failed, so the suite also runs where the plug-in was not built.
  if (!*kPlugin || !std::ifstream(kPlugin).good()) GTEST_SKIP() << "the plug-in is not built";
  int handle = 0;
  ASSERT_THAT(VORModuleLoader::Load(kPlugin, &handle), Succeeded()) << VORModuleLoader::LastError();
  void* address = nullptr;
  ASSERT_THAT(VORModuleLoader::Resolve(handle, "MORVANE_OLMA_INTERNAL_VORImmZEPGenCmd", &address),
              Succeeded())
      << VORModuleLoader::LastError();
  EXPECT_EQ(reinterpret_cast<int (*)()>(address)(), 1);
  // The test registers neither name itself, so both must come from loading the plug-in, and both
  // must be gone after the unload.
  const char* const keys[] = {"VORImmCmdSSOLogin", "VORImmSimpleCommand"};
  for (const char* key : keys) {
    SCOPED_TRACE(key);
    EXPECT_EQ(VORCommandDictionary::IsAvailable(key), 1) << "registered by its load-time objects";
  }
  EXPECT_THAT(VORModuleLoader::Unload(handle), Succeeded());
  for (const char* key : keys) {
    SCOPED_TRACE(key);
    EXPECT_EQ(VORCommandDictionary::IsAvailable(key), 0) << "retired with the module";
  }
}

// One module per real file: a link to a loaded module gives its handle and counts a load, so
// unloading through the link leaves the module loaded for whoever loaded it first.
TEST_F(ModuleLoaderTest, ALinkIsTheSameModuleAndEachLoadIsUndoneByOneUnload) {
  const std::string link = ::testing::TempDir() + "host_core_tests_link_" +
                           std::to_string(getpid()) + ".so";
  // symlink fails when the name already exists, so a link left by an earlier run under the same
  // process number is removed first.
  std::remove(link.c_str());
  ASSERT_EQ(symlink(kTestModule, link.c_str()), 0);
  CountCallFunction countCall = nullptr;
  int handle = LoadTestModule(&countCall);
  // The recorder is attached after the real load, so it would hear only what the link causes. It
  // must stay empty, because neither the load through the link nor its unload changes what is
  // loaded.
  ModuleEventRecorder recorder;
  int throughLink = 0;
  ASSERT_THAT(VORModuleLoader::Load(link.c_str(), &throughLink), Succeeded());
  EXPECT_EQ(throughLink, handle);
  EXPECT_EQ(VORModuleLoader::LoadedCount(), 1);
  // The module has two loads, one by its path and one by the link, which share a handle. This call
  // takes the count from two to one, and the last Unload below takes it to zero.
  EXPECT_THAT(VORModuleLoader::Unload(throughLink), Succeeded());
  EXPECT_EQ(VORModuleLoader::LoadedCount(), 1) << "the first load still holds it";
  EXPECT_EQ(VORCommandDictionary::IsAvailable("LoaderTestCommand"), 1);
  // The counter has not been called before in this test, so a first call gives 1. The function
  // resolved before the link was used still works.
  EXPECT_EQ(countCall(), 1) << "the same loaded copy";
  EXPECT_TRUE(recorder.lines.empty()) << "nothing was loaded or unloaded";
  EXPECT_THAT(VORModuleLoader::Unload(handle), Succeeded());
  EXPECT_EQ(VORModuleLoader::LoadedCount(), 0);
  EXPECT_EQ(VORCommandDictionary::IsAvailable("LoaderTestCommand"), 0);
  std::remove(link.c_str());
}

// A copy of a module (another real file) registers the same name: the newer shadows the older,
// the transcript says so, and whichever goes first, the other answers again. No name is lost.
TEST_F(ModuleLoaderTest, ANameRegisteredTwiceStacksAndNeverGetsLost) {
  const std::string copy = ::testing::TempDir() + "host_core_tests_copy_" +
                           std::to_string(getpid()) + ".so";
  {
    // The inner scope closes both streams, so the whole copy is written out before the loader
    // opens it.
    std::ifstream from(kTestModule, std::ios::binary);
    std::ofstream to(copy, std::ios::binary);
    to << from.rdbuf();
  }
  typedef void* (*LastArgument)();
  // Each loaded copy has its own record of the last factory argument, so the export is resolved
  // from the handle in question and not once for both.
  auto lastArgument = [](int handle) {
    void* address = nullptr;
    EXPECT_THAT(VORModuleLoader::Resolve(handle, "LoaderTestModule_LastFactoryArgument", &address),
                Succeeded());
    return reinterpret_cast<LastArgument>(address);
  };
  // Which module's factory answers the name now.
  auto answering = [&](int first, int second) {
    // The name is created with the address of this local, and then each module is asked whether
    // that is what its factory received. A handle of 0 stands for a module that is gone and is not
    // asked. The result is the handle of the module that answered, or 0 when neither did.
    int argument = 0;
    VORBaseUnknown* made = VORCommandDictionary::Create("LoaderTestCommand", &argument);
    EXPECT_NE(made, nullptr);
    if (made) made->Release();
    if (first && lastArgument(first)() == &argument) return first;
    if (second && lastArgument(second)() == &argument) return second;
    return 0;
  };
  // The two orders exercise different cases. When the newer module goes, the older entry beneath
  // it has to come back. When the older goes, its entry has to be taken out from under the newer
  // one, which keeps answering.
  for (bool newerGoesFirst : {true, false}) {
    SCOPED_TRACE(newerGoesFirst ? "the newer goes first" : "the older goes first");
    CountCallFunction countCall = nullptr;
    int older = LoadTestModule(&countCall);
    // The listener is attached between the two loads. The older module shadows nothing, so the one
    // report expected comes from loading the copy.
    VORTestEventLines lines;
    int newer = 0;
    ASSERT_THAT(VORModuleLoader::Load(copy.c_str(), &newer), Succeeded());
    ASSERT_NE(newer, older);
    // ElementsAre also fixes the number of reports: exactly one, naming the command and the paths
    // of both modules.
    EXPECT_THAT(lines.reports, ::testing::ElementsAre(AllOf(
                                   HasSubstr("LoaderTestCommand"), HasSubstr(copy),
                                   HasSubstr("shadows"), HasSubstr(kTestModule))));
    EXPECT_EQ(answering(older, newer), newer);
    int going = newerGoesFirst ? newer : older;
    int staying = newerGoesFirst ? older : newer;
    // Only the remaining handle is passed to answering afterwards, since nothing can be resolved
    // from the unloaded one.
    ASSERT_THAT(VORModuleLoader::Unload(going), Succeeded());
    EXPECT_EQ(answering(staying, 0), staying);
    ASSERT_THAT(VORModuleLoader::Unload(staying), Succeeded());
    EXPECT_EQ(VORCommandDictionary::IsAvailable("LoaderTestCommand"), 0);
  }
  std::remove(copy.c_str());
}

}  // namespace

namespace {

// Collects one line for each class visited, as "name count". It copies the name, so the lines can
// be compared after the visit.
struct Counted {
  std::vector<std::string> lines;
  static void Add(void* context, const char* name, long count) {
    static_cast<Counted*>(context)->lines.push_back(std::string(name) + " " +
                                                    std::to_string(count));
  }
};

// The classes alive are named from the code that made them, and a leak whose module is gone
// is told as such, not read through code no longer there.
TEST_F(ModuleLoaderTest, ClassesAliveAreNamedAndALeakOutlivingItsModuleIsToldSafely) {
  // Tracking has to be on before the component is made, and the mark is read before the module is
  // loaded, so the leaked component falls after it.
  VORComponentAllocator::TrackClasses(1);
  const long before = VORComponentAllocator::MadeCount();
  CountCallFunction countCall = nullptr;
  const int handle = LoadTestModule(&countCall);
  VORBaseUnknown* leaked = VORCommandDictionary::Create("LoaderTestCommand", nullptr);
  ASSERT_NE(nullptr, leaked);
  Counted alive;
  EXPECT_EQ(1, VORComponentAllocator::VisitClassesAliveSince(before, &Counted::Add, &alive));
  EXPECT_EQ(std::vector<std::string>{"(anonymous namespace)::LoaderTestComponent 1"},
            alive.lines);
  // Counting from the present mark takes in nothing, because no component has been made since. The
  // leaked one is older than this mark.
  Counted none;
  EXPECT_EQ(0, VORComponentAllocator::VisitClassesAliveSince(VORComponentAllocator::MadeCount(),
                                                             &Counted::Add, &none));
  // A component that is still alive does not hold its module: the unload succeeds and leaves
  // leaked without the code of its class.
  ASSERT_THAT(VORModuleLoader::Unload(handle), Succeeded());
  Counted gone;
  // The same mark still gives a count of 1, since the unload frees no component. Only the name
  // changes, because the class's own name can no longer be read.
  EXPECT_EQ(1, VORComponentAllocator::VisitClassesAliveSince(before, &Counted::Add, &gone));
  EXPECT_EQ(std::vector<std::string>{"(a class of a module unloaded since) 1"}, gone.lines);
  // Its destructor went with the module: the memory is freed without it.
  VORComponentAllocator::TrackClasses(0);
  VORComponentAllocator::Free(leaked);
}

}  // namespace
