// Reading in a worker process and the cache of product files: what a crash, a hang, a cancel, a
// changed file, a damaged cache entry and a full cache do.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "StepTestFiles.h"
#include "VORHostTest.h"
#include "VORStepAssemblyGenerator.h"
#include "VORStepAssemblyWriter.h"
#include "VORStepImport.h"
#include "VORStepProductFile.h"

#ifndef VOR_STEP_WORKER
#error "VOR_STEP_WORKER names the test worker program"
#endif

namespace {

using ::testing::HasSubstr;

class StepWorkerTest : public VORHostTest {
 protected:
  void SetUp() override {
    VORHostTest::SetUp();
    folder_ = ::testing::TempDir() + "vorworker-" + std::to_string(getpid());
    mkdir(folder_.c_str(), 0700);
    cache_ = folder_ + "/cache";
    VORStepAssemblyWriter writer;
    const int bolt = writer.AddPart("Bolt", 1, 1, 10);
    const int root = writer.AddAssembly("Assembly");
    ASSERT_THAT(writer.AddOccurrence(root, bolt, "Bolt-1", 0, 0, 0), Succeeded());
    ASSERT_THAT(writer.AddOccurrence(root, bolt, "Bolt-2", 5, 0, 0), Succeeded());
    step_ = folder_ + "/small.step";
    ASSERT_THAT(writer.Write(step_.c_str(), nullptr), Succeeded());
  }
  void TearDown() override {
    std::system(("rm -rf '" + folder_ + "'").c_str());
    VORHostTest::TearDown();
  }

  VORStepImport::Options Options(const std::string& worker = VOR_STEP_WORKER) {
    VORStepImport::Options options;
    options.workerProgram = worker.empty() ? nullptr : worker_.assign(worker).c_str();
    options.useCache = 1;
    options.cacheFolder = cache_.c_str();
    options.timeLimitSeconds = 60;
    return options;
  }

  // A stand-in worker: a shell script with this body.
  std::string Script(const std::string& name, const std::string& body) {
    const std::string path = folder_ + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0700);
    return path;
  }

  std::vector<std::string> CacheEntries() {
    std::vector<std::string> entries;
    FILE* list = popen(("ls '" + cache_ + "' 2>/dev/null").c_str(), "r");
    char line[512];
    while (list && std::fgets(line, sizeof line, list)) {
      std::string entry = line;
      entry.pop_back();
      entries.push_back(cache_ + "/" + entry);
    }
    if (list) pclose(list);
    return entries;
  }

  // Imports with options: the error, or "" with *counts filled.
  std::string ImportWith(const VORStepImport::Options& options, int* fromCache = nullptr) {
    VORStepImport* import = nullptr;
    std::string error;
    const long before = VORTestKit::LeakedComponents();
    if (FAILED(VORStepImport::Import(step_.c_str(), "S", options, &import, &error))) {
      EXPECT_EQ(import, nullptr);
      EXPECT_EQ(VORTestKit::LeakedComponents(), before);
      return error.empty() ? "failed without a message" : error;
    }
    EXPECT_EQ(import->GetCounts().pickPaths, 2);
    if (fromCache) *fromCache = import->CameFromCache();
    delete import;
    return "";
  }

  std::string folder_;
  std::string cache_;
  std::string step_;
  std::string worker_;
};

TEST_F(StepWorkerTest, TheWorkerReadsAndTheCacheAnswersTheSecondOpen) {
  int fromCache = -1;
  EXPECT_EQ(ImportWith(Options(), &fromCache), "");
  EXPECT_EQ(fromCache, 0);
  ASSERT_EQ(CacheEntries().size(), 1u);
  // The second open does not start the worker: a worker that would fail shows it.
  EXPECT_EQ(ImportWith(Options(Script("fails", "exit 1")), &fromCache), "");
  EXPECT_EQ(fromCache, 1);

  // A changed file is read again, and kept beside the first.
  std::ofstream(step_, std::ios::app) << "\n";
  EXPECT_EQ(ImportWith(Options(), &fromCache), "");
  EXPECT_EQ(fromCache, 0);
  EXPECT_EQ(CacheEntries().size(), 2u);

  // A damaged entry (one byte changed, or cut short) is read again from the file and replaced.
  for (const char* damage : {"flip", "cut"}) {
    SCOPED_TRACE(damage);
    for (const std::string& entry : CacheEntries()) {
      std::string text = steptest::ReadText(entry);
      if (std::string(damage) == "flip")
        text[text.size() / 2] ^= 0x20;
      else
        text.resize(text.size() - 7);
      steptest::WriteText(entry, text);
    }
    EXPECT_EQ(ImportWith(Options(), &fromCache), "");
    EXPECT_EQ(fromCache, 0);
    EXPECT_EQ(ImportWith(Options(), &fromCache), "");
    EXPECT_EQ(fromCache, 1);
  }

  // Without the cache nothing is kept; a cache limit of nothing keeps nothing either.
  std::system(("rm -rf '" + cache_ + "'").c_str());
  VORStepImport::Options uncached = Options();
  uncached.useCache = 0;
  EXPECT_EQ(ImportWith(uncached), "");
  EXPECT_TRUE(CacheEntries().empty());
  VORStepImport::Options tiny = Options();
  tiny.cacheLimitMegabytes = 0;
  EXPECT_EQ(ImportWith(tiny), "");
  EXPECT_TRUE(CacheEntries().empty());
  // The limit is in megabytes: one keeps an entry of a few kilobytes.
  VORStepImport::Options one = Options();
  one.cacheLimitMegabytes = 1;
  EXPECT_EQ(ImportWith(one), "");
  ASSERT_EQ(CacheEntries().size(), 1u);
  struct stat status;
  ASSERT_EQ(stat(CacheEntries()[0].c_str(), &status), 0);
  EXPECT_GT(status.st_size, 1024);
}

// A cache entry whose checksum holds but whose tables the import cannot build (crafted, or
// damaged before its checksum was taken) is read again from the STEP file and replaced, on the
// road that builds at once and on the one that reads the tables first (serve's).
TEST_F(StepWorkerTest, ACacheEntryThatDoesNotBuildIsReadAgain) {
  for (const char* road : {"import", "tables"}) {
    SCOPED_TRACE(road);
    ASSERT_EQ(ImportWith(Options()), "");
    ASSERT_EQ(CacheEntries().size(), 1u);
    const std::string entry = CacheEntries()[0];
    VORStepProductFile::Key key;
    std::string error;
    ASSERT_TRUE(VORStepProductFile::HashFile(step_, &key, &error)) << error;
    VORStepProductTables tables;
    ASSERT_TRUE(VORStepProductFile::Read(entry, &key, &tables, &error)) << error;
    ASSERT_EQ(tables.products.size(), 2u);
    tables.products[1].occurrences = {0, 0};  // one occurrence listed twice
    ASSERT_TRUE(VORStepProductFile::Write(entry, key, tables, &error)) << error;
    int fromCache = -1;
    if (std::string(road) == "import") {
      EXPECT_EQ(ImportWith(Options(), &fromCache), "");
    } else {
      std::shared_ptr<VORStepProductTables> read =
          VORStepImport::ReadTables(step_.c_str(), Options(), &fromCache, &error);
      ASSERT_TRUE(read) << error;
      EXPECT_EQ(read->products[1].occurrences, (std::vector<int>{0, 1}));
    }
    EXPECT_EQ(fromCache, 0);
    EXPECT_EQ(ImportWith(Options(), &fromCache), "");
    EXPECT_EQ(fromCache, 1);
  }
}

// The cache never fails an import: an entry that cannot be written (a folder in its place, a
// cache this process cannot write to) or a cache folder that cannot be made leaves the import
// standing, handed over through a temporary file, with one warning saying why; nothing of it
// stays behind in the temporary folder.
TEST_F(StepWorkerTest, ACacheThatCannotBeWrittenLeavesTheImportStanding) {
  ASSERT_EQ(ImportWith(Options()), "");
  ASSERT_EQ(CacheEntries().size(), 1u);
  const std::string entry = CacheEntries()[0];
  ASSERT_EQ(std::remove(entry.c_str()), 0);
  ASSERT_EQ(mkdir(entry.c_str(), 0700), 0);
  const std::string aFile = folder_ + "/a-file";
  std::ofstream(aFile) << "not a folder";
  const std::string temporaries = folder_ + "/tmp";
  mkdir(temporaries.c_str(), 0700);
  const char* tmpBefore = std::getenv("TMPDIR");
  const std::string savedTmp = tmpBefore ? tmpBefore : "";
  setenv("TMPDIR", temporaries.c_str(), 1);
  struct Case {
    const char* what;
    std::string cache;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"a folder in the entry's place", cache_, "Is a directory"},
      // /sys is read-only even to root.
      {"a cache folder this process cannot write", "/sys", "/sys/"},
      {"a cache folder that is a file", aFile, "not a folder"},
  };
  for (const Case& c : cases)
    for (const std::string& worker : {std::string(VOR_STEP_WORKER), std::string()}) {
      SCOPED_TRACE(std::string(c.what) + (worker.empty() ? ", in this process" : ", in a worker"));
      VORStepImport::Options options = Options(worker);
      options.cacheFolder = c.cache.c_str();
      VORStepImport* import = nullptr;
      std::string error;
      ASSERT_THAT(VORStepImport::Import(step_.c_str(), "C", options, &import, &error), Succeeded())
          << error;
      EXPECT_EQ(import->GetCounts().pickPaths, 2);
      EXPECT_EQ(import->CameFromCache(), 0);
      ASSERT_EQ(import->GetWarnings().size(), 1u);
      EXPECT_THAT(import->GetWarnings()[0], HasSubstr("the cache could not be written ("));
      EXPECT_THAT(import->GetWarnings()[0], HasSubstr(c.says));
      delete import;
      FILE* list = popen(("ls -A '" + temporaries + "'").c_str(), "r");
      char line[512] = "";
      EXPECT_EQ(list ? std::fgets(line, sizeof line, list) : nullptr, nullptr) << line;
      if (list) pclose(list);
    }
  if (tmpBefore)
    setenv("TMPDIR", savedTmp.c_str(), 1);
  else
    unsetenv("TMPDIR");
  // Once the entry can be written again, the cache keeps the read.
  ASSERT_EQ(rmdir(entry.c_str()), 0);
  int fromCache = -1;
  EXPECT_EQ(ImportWith(Options(), &fromCache), "");
  EXPECT_EQ(ImportWith(Options(), &fromCache), "");
  EXPECT_EQ(fromCache, 1);
}

// What ends the worker ends only the import, with an error that names the file and says what
// happened; nothing is left in the cache.
TEST_F(StepWorkerTest, ACrashAHangOrACancelEndsOnlyTheImport) {
  struct Case {
    const char* what;
    std::string worker;
    double timeLimit;
    bool cancel;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"a crash", Script("crash", "kill -SEGV $$"), 60, false,
       "Open CASCADE crashed reading it (signal 11"},
      {"an abort", Script("abort", "kill -ABRT $$"), 60, false,
       "Open CASCADE crashed reading it (signal 6"},
      {"a kill from outside", Script("killed", "kill -KILL $$"), 60, false,
       "the import worker was ended by signal 9 (Killed)"},
      {"an end asked from outside", Script("terminated", "kill -TERM $$"), 60, false,
       "the import worker was ended by signal 15 (Terminated)"},
      {"a hang", Script("hang", "exec sleep 30"), 0.5, false,
       "reading it made no progress for 0.5 s (the worker's time limit) while reading"},
      {"a cancel", Script("wait", "exec sleep 30"), 60, true, "cancelled"},
      {"an error of its own", Script("error", "echo 'error it is broken' >&3; exit 1"), 60, false,
       "it is broken"},
      {"no such program", folder_ + "/nothing", 60, false, "cannot start the import worker"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VORStepImport::Options options = Options(c.worker);
    options.timeLimitSeconds = c.timeLimit;
    volatile int cancel = c.cancel ? 1 : 0;
    options.cancel = &cancel;
    const std::string error = ImportWith(options);
    EXPECT_THAT(error, HasSubstr(step_ + ": "));
    EXPECT_THAT(error, HasSubstr(c.says));
    EXPECT_TRUE(CacheEntries().empty());
  }
}

// A cancel that comes once the worker is done, while the host loads and builds its result, ends
// the import as one during the read does; what the worker read stays in the cache, and the next
// import opens from there.
TEST_F(StepWorkerTest, ACancelWhileTheResultLoadsEndsTheImport) {
  struct CancelOnLoading {
    volatile int cancel = 0;
    static void Report(void* context, double, const char* phase) {
      if (std::string(phase) == "loading") static_cast<CancelOnLoading*>(context)->cancel = 1;
    }
  } loading;
  VORStepImport::Options options = Options();
  options.progress = &CancelOnLoading::Report;
  options.progressContext = &loading;
  options.cancel = &loading.cancel;
  EXPECT_EQ(ImportWith(options), step_ + ": cancelled");
  EXPECT_EQ(loading.cancel, 1);
  EXPECT_EQ(CacheEntries().size(), 1u);
  // From the cache: a cancel that stands when the import is built.
  volatile int cancel = 1;
  VORStepImport::Options cached = Options();
  cached.cancel = &cancel;
  EXPECT_EQ(ImportWith(cached), step_ + ": cancelled");
  int fromCache = -1;
  EXPECT_EQ(ImportWith(Options(), &fromCache), "");
  EXPECT_EQ(fromCache, 1);
}

// The time limit ends a worker that makes no progress, not one that takes long: a stand-in
// worker that reports a growing share for three times the limit, or that says nothing for a
// second with no limit, hands over a good product file; one that repeats the same share is ended.
TEST_F(StepWorkerTest, TheTimeLimitEndsAWorkerWithoutProgressNotALongRead) {
  ASSERT_EQ(ImportWith(Options()), "");
  ASSERT_EQ(CacheEntries().size(), 1u);
  const std::string good = folder_ + "/good.vorprod";
  ASSERT_EQ(std::rename(CacheEntries()[0].c_str(), good.c_str()), 0);
  struct Case {
    const char* what;
    std::string worker;
    double timeLimit;
    const char* says;  // "" when the import stands
  };
  const std::vector<Case> cases = {
      {"a long read that progresses",
       Script("progresses",
              "for i in 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25; do\n"
              "  echo \"progress transferring 0.$i\" >&3; sleep 0.1\ndone\ncp '" +
                  good + "' \"$3\""),
       0.5, ""},
      {"no limit", Script("slow", "sleep 1; cp '" + good + "' \"$3\""), 0, ""},
      {"a read that repeats its share",
       Script("stuck", "while :; do echo 'progress meshing 0.5' >&3; sleep 0.1; done"), 0.5,
       "reading it made no progress for 0.5 s (the worker's time limit) while meshing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VORStepImport::Options options = Options(c.worker);
    options.useCache = 0;
    options.timeLimitSeconds = c.timeLimit;
    const std::string error = ImportWith(options);
    if (*c.says)
      EXPECT_THAT(error, HasSubstr(c.says));
    else
      EXPECT_EQ(error, "");
  }
}

// A damaged file crashes Open CASCADE's parser (a misspelt entity name does): with the worker it
// is an error, and a later import of a good file works.
TEST_F(StepWorkerTest, AFileThatCrashesTheReaderIsAnErrorThatNamesIt) {
  std::string damaged = steptest::ReadText(step_);
  for (size_t at = damaged.find("CARTESIAN_POINT"); at != std::string::npos;
       at = damaged.find("CARTESIAN_POINT", at + 1))
    damaged.replace(at, 15, "CARTEIAN_POINT");
  const std::string bad = folder_ + "/bad.step";
  std::ofstream(bad, std::ios::binary) << damaged;
  VORStepImport* import = nullptr;
  std::string error;
  EXPECT_THAT(VORStepImport::Import(bad.c_str(), "B", Options(), &import, &error), Failed());
  EXPECT_EQ(import, nullptr);
  EXPECT_THAT(error, HasSubstr(bad + ": "));
  EXPECT_EQ(ImportWith(Options()), "");
}

// An entity Open CASCADE cannot read is left out of the model: the import stands, and says so.
TEST_F(StepWorkerTest, AFileReadInPartImportsWithAWarning) {
  std::string partly = steptest::ReadText(step_);
  const size_t at = partly.find("DIRECTION(");
  ASSERT_NE(at, std::string::npos);
  partly.replace(at, 10, "DIRECTON(");
  const std::string file = folder_ + "/partly.step";
  std::ofstream(file, std::ios::binary) << partly;
  for (int cached = 0; cached < 2; ++cached) {
    SCOPED_TRACE(cached ? "from the cache" : "read");
    VORStepImport* import = nullptr;
    std::string error;
    ASSERT_THAT(VORStepImport::Import(file.c_str(), "P", Options(), &import, &error), Succeeded())
        << error;
    EXPECT_EQ(import->CameFromCache(), cached);
    ASSERT_EQ(import->GetWarnings().size(), 1u);
    EXPECT_THAT(import->GetWarnings()[0],
                HasSubstr("entities could not be read and were left out"));
    delete import;
  }
}

// Enough distinct parts that the worker transfers them in processes of its own: the import, its
// meshes and colours (the glTF's bytes), is the one read in this process.
TEST_F(StepWorkerTest, PartsTransferredInProcessesImportAsInOne) {
  VORStepAssemblyGenerator::Options generated;
  generated.parts = 240;
  generated.products = 120;
  generated.colours = 5;
  generated.faceColours = true;
  generated.rotate = true;
  const std::string file = folder_ + "/many-parts.step";
  ASSERT_THAT(VORStepAssemblyGenerator(generated).Write(file.c_str(), nullptr, nullptr),
              Succeeded());
  std::string glb[2];
  for (int worker = 0; worker < 2; ++worker) {
    SCOPED_TRACE(worker ? "in the worker" : "in this process");
    VORStepImport::Options options = Options(worker ? VOR_STEP_WORKER : "");
    options.useCache = 0;
    VORStepImport* import = nullptr;
    std::string error;
    ASSERT_THAT(VORStepImport::Import(file.c_str(), "M", options, &import, &error), Succeeded())
        << error;
    EXPECT_EQ(import->GetCounts().pickPaths, 240);
    EXPECT_THAT(import->WriteGlbBytes(&glb[worker], 0.0, &error), Succeeded()) << error;
    EXPECT_TRUE(import->GetWarnings().empty());
    delete import;
  }
  EXPECT_FALSE(glb[0].empty());
  EXPECT_TRUE(glb[0] == glb[1]) << "the glTF differs";
}

TEST_F(StepWorkerTest, OnlyRegularFilesAreRead) {
  const std::string fifo = folder_ + "/fifo.step";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero"), folder_}) {
    SCOPED_TRACE(path);
    VORStepImport* import = nullptr;
    std::string error;
    EXPECT_THAT(VORStepImport::Import(path.c_str(), "F", Options(), &import, &error), Failed());
    EXPECT_THAT(error, HasSubstr(path + ": not a regular file"));
  }
}

// Damaged copies of real files and hostile shapes: each import ends, as an import or as an error
// that names its file; the process that asked never goes down. VOR_HOSTILE_COPIES sets the
// number of damaged copies of each file (a longer run: 2000).
TEST_F(StepWorkerTest, DamagedAndHostileFilesNeverTakeTheHostDown) {
  const char* copiesSetting = std::getenv("VOR_HOSTILE_COPIES");
  const int copies = copiesSetting ? std::atoi(copiesSetting) : 15;
  std::vector<std::string> sources = {step_, "/usr/share/opencascade/data/step/screw.step",
                                      "/usr/share/freecad/Mod/Idf/Idflibs/RLF_12545.stp"};
  std::mt19937 random(20261224);
  std::vector<std::string> files;
  for (const std::string& source : sources) {
    const std::string text = steptest::ReadText(source);
    if (text.empty()) {
      ADD_FAILURE() << "missing: " << source << " (install occt-misc and freecad-common)";
      continue;
    }
    for (int copy = 0; copy < copies; ++copy) {
      std::string damaged = text;
      // A few edits of the kinds other tools' bugs and broken transfers make.
      for (int edit = 0; edit < 1 + static_cast<int>(random() % 4); ++edit) {
        const size_t at = random() % damaged.size();
        switch (random() % 5) {
          case 0:  // a byte changed
            damaged[at] = static_cast<char>(random() % 256);
            break;
          case 1:  // a letter dropped from a word (an entity or keyword misspelt)
            damaged.erase(at, 1);
            break;
          case 2:  // a stretch lost
            damaged.erase(at, random() % 200);
            break;
          case 3:  // a stretch repeated
            damaged.insert(at, damaged.substr(at, random() % 200));
            break;
          default:  // a reference sent elsewhere
            damaged.replace(at, 1, "#" + std::to_string(random() % 5000));
            break;
        }
      }
      files.push_back(folder_ + "/damaged-" + std::to_string(files.size()) + ".step");
      std::ofstream(files.back(), std::ios::binary) << damaged;
    }
  }
  struct Hostile {
    const char* name;
    VORStepAssemblyGenerator::Layout layout;
    int size;
  };
  for (const Hostile& h : {Hostile{"chain", VORStepAssemblyGenerator::kChain, 5000},
                           Hostile{"diamond", VORStepAssemblyGenerator::kDiamond, 24},
                           Hostile{"wide", VORStepAssemblyGenerator::kWide, 3000}}) {
    VORStepAssemblyGenerator::Options options;
    options.layout = h.layout;
    options.depth = h.size;
    options.levels = h.size;
    options.parts = h.size;
    files.push_back(folder_ + "/" + h.name + ".step");
    ASSERT_THAT(VORStepAssemblyGenerator(options).Write(files.back().c_str(), nullptr, nullptr),
                Succeeded());
  }
  long imported = 0;
  long refused = 0;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    VORStepImport::Options options = Options();
    options.useCache = 0;
    options.timeLimitSeconds = 20;
    VORStepImport* import = nullptr;
    std::string error;
    const long before = VORTestKit::LeakedComponents();
    if (SUCCEEDED(VORStepImport::Import(file.c_str(), "H", options, &import, &error))) {
      ASSERT_NE(import, nullptr);
      ++imported;
      delete import;
    } else {
      EXPECT_EQ(import, nullptr);
      EXPECT_THAT(error, HasSubstr(file + ": "));
      ++refused;
    }
    EXPECT_EQ(VORTestKit::LeakedComponents(), before);
  }
  std::printf("%zu hostile files: %ld imported, %ld refused with an error\n", files.size(),
              imported, refused);
}

}  // namespace
