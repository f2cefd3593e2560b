// The product file (what the worker hands over and the cache keeps), the model's check of the
// tables it holds, the glTF's table of uses written from them, and the cache folder's eviction:
// damaged, crafted and foreign tables are refused with a reason, never built.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "GlbUses.h"
#include "StepTestFiles.h"
#include "VORHostTest.h"
#include "VORStepCache.h"
#include "VORStepContentHash.h"
#include "VORStepGlbWriter.h"
#include "VORStepModel.h"
#include "VORStepNameTable.h"
#include "VORStepProductFile.h"

namespace {

using ::testing::HasSubstr;

// A part placed twice in an assembly, the root; one triangle.
VORStepProductTables SmallTables() {
  VORStepProductTables tables;
  tables.products.resize(2);
  tables.products[0].label = "Bolt";
  tables.products[0].shape = 0;
  tables.products[1].label = "Assembly";
  tables.products[1].assembly = 1;
  tables.products[1].occurrences = {0, 1};
  tables.occurrences.resize(2);
  for (int o = 0; o < 2; ++o) {
    tables.occurrences[o].label = "Bolt-" + std::to_string(o + 1);
    tables.occurrences[o].parent = 1;
    tables.occurrences[o].product = 0;
    tables.occurrences[o].matrix[3] = 5.0 * o;
  }
  tables.roots = {1};
  VORStepProductTables::Mesh mesh;
  mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  mesh.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  mesh.indices = {0, 1, 2};
  mesh.box[3] = mesh.box[4] = 1;
  tables.shapes.push_back(mesh);
  tables.warnings = {"a warning"};
  tables.deflection = 0.01;
  return tables;
}

class StepTablesTest : public VORHostTest {
 protected:
  void SetUp() override {
    VORHostTest::SetUp();
    folder_ = ::testing::TempDir() + "vortables-" + std::to_string(getpid());
    mkdir(folder_.c_str(), 0700);
    key_.hash[0] = 0x1234;
    key_.hash[1] = 0x5678;
    key_.size = 4096;
    key_.deflection = 0.0;
  }
  void TearDown() override {
    std::system(("rm -rf '" + folder_ + "'").c_str());
    VORHostTest::TearDown();
  }
  // The bytes of a product file's tables, between its header and its checksum.
  std::string TableBytes(const VORStepProductTables& tables) {
    const std::string path = folder_ + "/tables.vorprod";
    std::string error;
    EXPECT_TRUE(VORStepProductFile::Write(path, key_, tables, &error)) << error;
    const std::string bytes = steptest::ReadText(path);
    const size_t header = 8 + 4 + 4 + 8 * 3 + 8;
    return bytes.substr(header, bytes.size() - header - 16);
  }

  std::string folder_;
  VORStepProductFile::Key key_;
};

TEST_F(StepTablesTest, AProductFileOpensOnlyForItsOwnKey) {
  const std::string path = folder_ + "/entry.vorprod";
  std::string error;
  ASSERT_TRUE(VORStepProductFile::Write(path, key_, SmallTables(), &error)) << error;
  VORStepProductTables tables;
  ASSERT_TRUE(VORStepProductFile::Read(path, &key_, &tables, &error)) << error;
  EXPECT_EQ(tables.occurrences.size(), 2u);
  EXPECT_EQ(tables.occurrences[1].matrix[3], 5.0);
  EXPECT_EQ(tables.warnings, std::vector<std::string>{"a warning"});
  EXPECT_TRUE(VORStepProductFile::Verify(path, key_, &error)) << error;
  // Each part of the key: the content's hash (both halves), its size, the deflection asked.
  for (int part = 0; part < 4; ++part) {
    SCOPED_TRACE(part);
    VORStepProductFile::Key other = key_;
    if (part < 2) other.hash[part] ^= 1;
    if (part == 2) other.size += 1;
    if (part == 3) other.deflection = 0.5;
    error.clear();
    EXPECT_FALSE(VORStepProductFile::Verify(path, other, &error));
    EXPECT_EQ(error, "made from other content");
    EXPECT_FALSE(VORStepProductFile::Read(path, &other, &tables, &error));
  }
}

// Tables cut anywhere, followed by anything, or with a byte changed: the parser refuses them or
// gives tables the model's check judges; what passes both builds.
TEST_F(StepTablesTest, DamagedTablesAreRefusedOrChecked) {
  const std::string bytes = TableBytes(SmallTables());
  VORStepProductTables tables;
  std::string error;
  ASSERT_TRUE(VORStepProductFile::ParseTables(bytes.data(), bytes.size(), &tables, &error))
      << error;
  ASSERT_TRUE(VORStepModel::Check(tables, &error)) << error;
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    // A buffer of exactly the cut bytes, so that a read past its end shows under the sanitizers.
    const std::vector<char> exact(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_FALSE(VORStepProductFile::ParseTables(exact.data(), cut, &tables, &error));
  }
  for (const std::string& tail : {std::string(1, '\0'), std::string("xyz"), bytes}) {
    const std::string longer = bytes + tail;
    error.clear();
    EXPECT_FALSE(VORStepProductFile::ParseTables(longer.data(), longer.size(), &tables, &error));
    EXPECT_EQ(error, "damaged (its tables do not fit its length)");
  }
  std::mt19937 random(34);
  int built = 0;
  for (int copy = 0; copy < 3000; ++copy) {
    std::string damaged = bytes;
    damaged[random() % damaged.size()] ^= static_cast<char>(1 + random() % 255);
    if (!VORStepProductFile::ParseTables(damaged.data(), damaged.size(), &tables, &error) ||
        !VORStepModel::Check(tables, &error))
      continue;
    VORStepModel model;
    model.name = "D";
    ASSERT_TRUE(model.Build(std::move(tables)));
    EXPECT_EQ(model.Visit([](const VORStepModel::Walk&) { return true; }), model.counts.rows);
    // Its glTF, whatever the placements: each pick a use, numbered once (or no geometry).
    std::string glb;
    if (!VORStepGlbWriter::Write(model, &glb, &error)) {
      EXPECT_EQ(error, "the model has no geometry");
      continue;
    }
    const glbuses::Glb read = glbuses::Read(glb);
    ASSERT_TRUE(read.read);
    ASSERT_EQ(static_cast<long>(read.uses.size()), model.counts.pickPaths);
    for (size_t u = 0; u < read.uses.size(); ++u) EXPECT_EQ(read.uses[u].ordinal, static_cast<long>(u));
    ++built;
  }
  EXPECT_GT(built, 0);  // a changed label or placement still makes a model
}

// Tables a damaged or crafted file could hold: each is refused, saying why.
TEST_F(StepTablesTest, TheModelRefusesTablesItCannotBuild) {
  struct Case {
    const char* what;
    void (*craft)(VORStepProductTables*);
    const char* says;
  };
  const std::vector<Case> cases = {
      {"a product that places itself",
       [](VORStepProductTables* t) { t->occurrences[1].product = 1; },
       "product 1 places a product that does not come before it"},
      {"an occurrence listed twice",
       [](VORStepProductTables* t) { t->products[1].occurrences = {0, 0}; },
       "product 1 lists an occurrence that is not its own"},
      {"an occurrence listed by another product",
       [](VORStepProductTables* t) { t->occurrences[0].parent = 0; },
       "product 1 lists an occurrence that is not its own"},
      {"an occurrence no product lists",
       [](VORStepProductTables* t) { t->products[1].occurrences = {0}; },
       "occurrence 1 is placed in no product"},
      {"a part that places products",
       [](VORStepProductTables* t) { t->products[1].assembly = 0; },
       "product 1 is a part that places other products"},
      {"a shape out of range", [](VORStepProductTables* t) { t->products[0].shape = 1; },
       "product 0 has no such shape"},
      {"a root out of range", [](VORStepProductTables* t) { t->roots = {2}; },
       "a root is no product"},
      {"no root", [](VORStepProductTables* t) { t->roots.clear(); }, "it holds no product"},
      {"a triangle beyond its vertices",
       [](VORStepProductTables* t) { t->shapes[0].indices[2] = 3; }, "a mesh is damaged"},
      {"normals short of the vertices",
       [](VORStepProductTables* t) { t->shapes[0].normals.pop_back(); }, "a mesh is damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VORStepProductTables tables = SmallTables();
    c.craft(&tables);
    std::string error;
    EXPECT_FALSE(VORStepModel::Check(tables, &error));
    EXPECT_EQ(error, c.says);
  }
}

// The glTF's table of uses: each 3D pick's placement, parent first, as translation, rotation and
// scale (a mirror too), or a node of its own with its matrix when none gives it (a shear, an axis
// of no length, a number that is none); a pick whose part has no triangles keeps its ordinal
// and has no use; a name that is no UTF-8 still makes JSON.
TEST_F(StepTablesTest, TheUsesTableGivesEachPickItsPlacement) {
  struct Case {
    const char* what;
    double matrix[12];
    bool instanced;
  };
  const double c = std::cos(0.7), s = std::sin(0.7);
  const std::vector<Case> cases = {
      {"moved", {1, 0, 0, 10, 0, 1, 0, -20, 0, 0, 1, 30}, true},
      {"turned about z", {c, -s, 0, 1, s, c, 0, 2, 0, 0, 1, 3}, true},
      {"turned half about x", {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 5}, true},
      {"mirrored", {-1, 0, 0, 4, 0, 1, 0, 0, 0, 0, 1, 0}, true},
      {"scaled", {2, 0, 0, 0, 0, 3 * c, -3 * s, 0, 0, 3 * s, 3 * c, 0}, true},
      {"sheared", {1, 0.5, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, false},
      {"flattened", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 7}, false},
      {"not a number", {1, 0, 0, std::nan(""), 0, 1, 0, 0, 0, 0, 1, 0}, false},
  };
  VORStepProductTables tables = SmallTables();
  // A second part without triangles, placed first: a pick, no use.
  tables.products.insert(tables.products.begin() + 1, VORStepProductTables::Product());
  tables.products[1].label = "Empty";
  tables.products[1].shape = 1;
  tables.shapes.push_back(VORStepProductTables::Mesh());
  tables.products[2].occurrences.clear();
  tables.occurrences.clear();
  tables.roots = {2};
  auto place = [&](int product, const double* matrix) {
    VORStepProductTables::Occurrence o;
    o.label = "Use-" + std::to_string(tables.occurrences.size());
    o.parent = 2;
    o.product = product;
    std::copy(matrix, matrix + 12, o.matrix);
    tables.products[2].occurrences.push_back(static_cast<int>(tables.occurrences.size()));
    tables.occurrences.push_back(o);
  };
  place(1, cases[0].matrix);
  for (const Case& one : cases) place(0, one.matrix);
  tables.products[0].label = "Bolt \xE8\xA7 \xFF";  // bytes that are no UTF-8, as a damaged file's
  std::string error;
  ASSERT_TRUE(VORStepModel::Check(tables, &error)) << error;
  VORStepModel model;
  model.name = "U";
  ASSERT_TRUE(model.Build(std::move(tables)));
  std::string glb;
  ASSERT_TRUE(VORStepGlbWriter::Write(model, &glb, &error)) << error;
  const glbuses::Glb read = glbuses::Read(glb);
  ASSERT_TRUE(read.read);
  EXPECT_EQ(read.picks, static_cast<long>(cases.size()) + 1);
  ASSERT_EQ(read.uses.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    const glbuses::Use& use = read.uses[i];
    EXPECT_EQ(use.ordinal, static_cast<long>(i) + 1);
    EXPECT_EQ(use.instanced, cases[i].instanced);
    for (int k = 0; k < 12; ++k) {
      const double expected = std::isfinite(cases[i].matrix[k]) ? cases[i].matrix[k] : 0.0;
      EXPECT_NEAR(use.matrix[k], expected, 1e-6 * std::max(1.0, std::fabs(expected))) << "term " << k;
    }
  }
  // No names: a use is its ordinal. The mesh is named as the file names its product, in UTF-8.
  EXPECT_EQ(glb.find("Use-"), std::string::npos);
  EXPECT_EQ(read.json["meshes"][0]["name"], "Bolt \xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD");  // one a byte
}

// The depth is the deepest child's, whichever comes last: an assembly that places a chain of
// levels first and a part after it is as deep as the chain, and so is the root above it.
TEST_F(StepTablesTest, TheDepthIsTheDeepestChilds) {
  for (int chain : {VORStepModel::MaxDepth - 2, VORStepModel::MaxDepth - 1}) {
    SCOPED_TRACE(chain);
    VORStepProductTables tables;
    tables.products.resize(1);  // the part at the chain's bottom
    auto add = [&](const std::vector<int>& children) {
      VORStepProductTables::Product assembly;
      assembly.assembly = 1;
      const int index = static_cast<int>(tables.products.size());
      for (int child : children) {
        assembly.occurrences.push_back(static_cast<int>(tables.occurrences.size()));
        VORStepProductTables::Occurrence occurrence;
        occurrence.parent = index;
        occurrence.product = child;
        tables.occurrences.push_back(occurrence);
      }
      tables.products.push_back(assembly);
      return index;
    };
    int top = 0;
    for (int level = 0; level < chain; ++level) top = add({top});
    const int both = add({top, 0});  // the chain's top, then the part
    tables.roots = {add({both})};
    std::string error;
    if (chain + 2 <= VORStepModel::MaxDepth) {
      EXPECT_TRUE(VORStepModel::Check(tables, &error)) << error;
    } else {
      EXPECT_FALSE(VORStepModel::Check(tables, &error));
      EXPECT_THAT(error, HasSubstr("nested deeper than"));
    }
  }
}

// Eviction takes the least recently used first, keeps the entry just made, removes temporaries
// left an hour ago and more, and leaves other files and fresh temporaries alone.
TEST_F(StepTablesTest, EvictionTakesTheLeastRecentlyUsedFirst) {
  const std::string cache = folder_ + "/cache";
  mkdir(cache.c_str(), 0700);
  std::vector<std::string> entries;
  for (int i = 0; i < 4; ++i) {
    entries.push_back(cache + "/entry-" + std::to_string(i) + ".vorprod");
    std::ofstream(entries.back()) << std::string(1000, 'x');
    // Used i hours ago and a few seconds: entry-3 is the oldest.
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = time(nullptr) - 3600 * i - 5;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    utimensat(AT_FDCWD, entries.back().c_str(), times, 0);
  }
  std::ofstream(cache + "/notes.txt") << std::string(5000, 'y');
  std::ofstream(cache + "/fresh.vorprod.part-1") << std::string(5000, 'z');
  // A temporary a worker that died two hours ago left.
  const std::string stale = cache + "/stale.vorprod.part-2";
  std::ofstream(stale) << "z";
  struct timespec old[2];
  old[0].tv_sec = old[1].tv_sec = time(nullptr) - 7200;
  old[0].tv_nsec = old[1].tv_nsec = 0;
  utimensat(AT_FDCWD, stale.c_str(), old, 0);
  auto exists = [](const std::string& path) { return access(path.c_str(), F_OK) == 0; };
  // Room for two of the four: the two least recently used go, but entry-3 is kept.
  VORStepCache::Evict(cache, 2000, entries[3]);
  EXPECT_TRUE(exists(entries[0]));
  EXPECT_FALSE(exists(entries[1]));
  EXPECT_FALSE(exists(entries[2]));
  EXPECT_TRUE(exists(entries[3]));
  EXPECT_TRUE(exists(cache + "/notes.txt"));
  EXPECT_TRUE(exists(cache + "/fresh.vorprod.part-1"));
  EXPECT_FALSE(exists(stale));
  // A touched entry is the most recently used.
  VORStepCache::Touch(entries[3]);
  VORStepCache::Evict(cache, 1000, "");
  EXPECT_FALSE(exists(entries[0]));
  EXPECT_TRUE(exists(entries[3]));
}

// The content hash is the cache's key: equal bytes hash alike however many threads hash them
// and whether they come from memory or a file, and any change (a byte in the last chunk's tail,
// two chunks swapped, a byte more or less) changes it.
TEST_F(StepTablesTest, TheContentHashSeesEveryChange) {
  const size_t chunk = VORStepContentHash::ChunkBytes;
  std::string bytes(3 * chunk + 45, '\0');  // a short last chunk, not a whole number of words
  std::mt19937 random(7);
  for (char& c : bytes) c = static_cast<char>(random());
  auto hashOf = [](const std::string& b, int threads) {
    uint64_t h[2];
    VORStepContentHash::OfBytes(b.data(), b.size(), h, threads);
    return std::make_pair(h[0], h[1]);
  };
  const auto whole = hashOf(bytes, 1);
  for (int threads : {2, 3, 8}) EXPECT_EQ(hashOf(bytes, threads), whole) << threads;
  // From a file, read in chunks on several threads, the same; and its first bytes alone.
  const std::string path = folder_ + "/content";
  steptest::WriteText(path, bytes);
  VORStepProductFile::Key key;
  std::string error;
  ASSERT_TRUE(VORStepProductFile::HashFile(path, &key, &error)) << error;
  EXPECT_EQ(std::make_pair(key.hash[0], key.hash[1]), whole);
  EXPECT_EQ(key.size, bytes.size());
  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  std::string into(bytes.size(), '\0');
  uint64_t prefix[2];
  ASSERT_TRUE(VORStepContentHash::ReadFile(fd, bytes.size(), reinterpret_cast<unsigned char*>(&into[0]),
                                           2 * chunk + 3, prefix, &error, 4))
      << error;
  EXPECT_EQ(into, bytes);
  EXPECT_EQ(std::make_pair(prefix[0], prefix[1]), hashOf(bytes.substr(0, 2 * chunk + 3), 1));
  // A length that is not the file's is an error, not a hash.
  EXPECT_FALSE(VORStepContentHash::ReadFile(fd, bytes.size() - 1, nullptr, 10, prefix, &error));
  EXPECT_FALSE(VORStepContentHash::ReadFile(fd, bytes.size() + 1, nullptr, 10, prefix, &error));
  close(fd);
  std::map<std::string, std::string> changed;
  changed["the last byte"] = bytes;
  changed["the last byte"].back() ^= 1;
  changed["a byte in the first chunk"] = bytes;
  changed["a byte in the first chunk"][100] ^= 0x40;
  changed["two chunks swapped"] = bytes.substr(chunk, chunk) + bytes.substr(0, chunk) + bytes.substr(2 * chunk);
  changed["a byte less"] = bytes.substr(0, bytes.size() - 1);
  changed["a zero byte more"] = bytes + std::string(1, '\0');
  for (const auto& change : changed)
    EXPECT_NE(hashOf(change.second, 4), whole) << change.first;
}

// The table of occurrence names: each name found at its item's position, names not in it not
// found, two names whose hashes share the bits the table keeps told apart by their text.
TEST_F(StepTablesTest, TheNameTableFindsEachNameAndOnlyIt) {
  std::vector<std::string> names;
  for (int i = 0; i < 100000; ++i) names.push_back("Bolt-" + std::to_string(i));
  // Two more whose hashes agree in their low 32 bits.
  std::unordered_map<uint32_t, std::string> byTag;
  for (long i = 0; names.size() < 100002; ++i) {
    const std::string name = "Pin." + std::to_string(i);
    const auto found = byTag.emplace(static_cast<uint32_t>(VORStepNameTable::Hash(name)), name);
    if (!found.second) {
      names.push_back(found.first->second);
      names.push_back(name);
    }
  }
  auto nameAt = [&names](int position) -> const std::string& { return names[position]; };
  for (bool reserved : {true, false}) {
    SCOPED_TRACE(reserved);
    VORStepNameTable table;
    if (reserved) table.Reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      ASSERT_EQ(table.Find(names[i], VORStepNameTable::Hash(names[i]), nameAt), -1) << names[i];
      table.Insert(VORStepNameTable::Hash(names[i]), static_cast<int>(i));
    }
    EXPECT_EQ(table.Size(), names.size());
    for (size_t i = 0; i < names.size(); ++i)
      ASSERT_EQ(table.Find(names[i], VORStepNameTable::Hash(names[i]), nameAt), static_cast<int>(i))
          << names[i];
    for (const std::string& absent : {std::string("Bolt-100000"), std::string("Bolt-"), std::string()})
      EXPECT_EQ(table.Find(absent, VORStepNameTable::Hash(absent), nameAt), -1) << absent;
  }
  // Names that all start at the last slot of a small table (16 slots, for up to 8 names) wrap
  // around to its first slots.
  std::vector<std::string> last;
  for (long i = 0; last.size() < 6; ++i) {
    const std::string name = "Nut." + std::to_string(i);
    if ((VORStepNameTable::Hash(name) & 15) == 15) last.push_back(name);
  }
  auto lastAt = [&last](int position) -> const std::string& { return last[position]; };
  VORStepNameTable small;
  small.Reserve(6);
  for (size_t i = 0; i < last.size(); ++i) small.Insert(VORStepNameTable::Hash(last[i]), static_cast<int>(i));
  for (size_t i = 0; i < last.size(); ++i)
    EXPECT_EQ(small.Find(last[i], VORStepNameTable::Hash(last[i]), lastAt), static_cast<int>(i)) << last[i];
}

}  // namespace
