// The importer on files the tests write with Open CASCADE's own writer, checked against what XCAF
// reports for the same file; its errors; and the real files Debian ships.

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "GlbUses.h"
#include "StepTestFiles.h"
#include "StepXcafReference.h"
#include "VORComponentAllocator.h"
#include "VORHostTest.h"
#include "VORIZEPNavObjDesc.h"
#include "VORPLMCoreType.h"
#include "VORPLMTypeRegistry.h"
#include "VORStepAssemblyGenerator.h"
#include "VORStepAssemblyWriter.h"
#include "VORStepImport.h"

namespace {

using ::testing::HasSubstr;

using steptest::ReadText;
using steptest::WriteText;

std::string TempPath(const std::string& name) {
  return steptest::TempPath("vorstep-", name);
}

// The core type of the leaf's descriptor, as the host's registry declares its PLM type; -1 when
// the leaf has no readable descriptor or an undeclared type.
int LeafCoreType(VORPathElement* path) {
  if (!path || path->GetSize() == 0) return -1;
  void* out = nullptr;
  if (FAILED(path->GetLeaf()->QueryInterface(IID_VORIZEPNavObjDesc, &out)) || !out) return -1;
  VORIZEPNavObjDesc* descriptor = static_cast<VORIZEPNavObjDesc*>(out);
  VORPLMID id;
  HRESULT hr = descriptor->GetNavObjectID(id);
  descriptor->Release();
  VORPLMTypeId type;
  if (FAILED(hr) || FAILED(id.GetType(type))) return -1;
  int isCore = 0;
  int value = -1;
  if (!VORPLMTypeRegistry::Lookup(type.GetTypeName().ConvertToChar(), &isCore, &value) || !isCore)
    return -1;
  return value;
}

struct ImportDeleter {
  void operator()(VORStepImport* import) const { delete import; }
};
using ImportPtr = std::unique_ptr<VORStepImport, ImportDeleter>;

class StepImportTest : public VORHostTest {
 protected:
  void TearDown() override {
    for (const std::string& file : files_) std::remove(file.c_str());
    VORHostTest::TearDown();
  }

  std::string File(const std::string& name) {
    files_.push_back(TempPath(name));
    return files_.back();
  }

  ImportPtr Import(const std::string& path, const char* name) {
    VORStepImport* import = nullptr;
    std::string error;
    EXPECT_THAT(VORStepImport::Import(path.c_str(), name, &import, &error, nullptr, nullptr),
                Succeeded())
        << error;
    return ImportPtr(import);
  }

  // Every row and pick path of the import resolves to a host path of the right length and leaf
  // core type, and the counts are XCAF's.
  void CheckAgainstXcaf(const VORStepImport& import, const std::string& path) {
    const StepXcafReference xcaf = StepXcafReference::Of(path);
    ASSERT_TRUE(xcaf.read) << path;
    const VORStepImport::Counts counts = import.GetCounts();
    EXPECT_EQ(counts.products, xcaf.products);
    EXPECT_EQ(counts.occurrences, xcaf.occurrences);
    EXPECT_EQ(counts.shapes, xcaf.parts);
    EXPECT_EQ(counts.rows, xcaf.rows);
    EXPECT_EQ(counts.pickPaths, xcaf.pickPaths);

    std::vector<VORStepImport::Row> rows;
    ASSERT_THAT(import.GetRows(&rows, 1000000), Succeeded());
    ASSERT_EQ(static_cast<long>(rows.size()), xcaf.rows);
    std::set<std::string> names;
    for (size_t i = 0; i < rows.size(); ++i) {
      const VORStepImport::Row& row = rows[i];
      SCOPED_TRACE(row.pathName);
      EXPECT_TRUE(names.insert(row.pathName).second) << "two rows of one name";
      EXPECT_EQ(row.depth + 1, static_cast<int>(xcaf.rowLabels[i].size()));
      EXPECT_EQ(row.coreType, row.depth == 0 ? PLMCoreReference : PLMCoreInstance);
      EXPECT_FALSE(row.label.empty());
      if (row.named) {
        EXPECT_EQ(row.label, xcaf.rowLabels[i].back());
      }
      VORPathElement* treePath = Hold(import.MakePath(row.pathName.c_str()));
      ASSERT_NE(treePath, nullptr);
      EXPECT_EQ(treePath->GetSize(), row.depth + 1);
      EXPECT_EQ(LeafCoreType(treePath), row.coreType);
      if (row.isAssembly) {
        EXPECT_TRUE(row.pickPathName.empty());
      }
      if (row.pickPathName.empty()) continue;
      EXPECT_TRUE(names.insert(row.pickPathName).second) << "a pick path of a row's name";
      VORPathElement* pickPath = Hold(import.MakePath(row.pickPathName.c_str()));
      ASSERT_NE(pickPath, nullptr);
      EXPECT_EQ(pickPath->GetSize(), row.depth + 2);
      EXPECT_EQ(LeafCoreType(pickPath), PLMCoreRepInstance);
      VORStepImport::Row found;
      ASSERT_TRUE(import.FindRow(row.pickPathName.c_str(), &found));
      EXPECT_EQ(found.pathName, row.pathName);
    }
  }

 private:
  std::vector<std::string> files_;
};

// Nested assemblies, a part used three times, an unnamed occurrence, names that repeat.
TEST_F(StepImportTest, GeneratedAssemblyMatchesXcafAndNamesEveryPath) {
  VORStepAssemblyWriter writer;
  const int bolt = writer.AddPart("Bolt", 1, 1, 10);
  const int otherBolt = writer.AddPart("Bolt", 2, 2, 20);  // another product of the same name
  const int plate = writer.AddPart("Plate", 100, 50, 2);
  const int sub = writer.AddAssembly("Sub");
  const int root = writer.AddAssembly("Assembly");
  ASSERT_THAT(writer.AddOccurrence(sub, bolt, "Bolt-1", 0, 0, 0), Succeeded());
  ASSERT_THAT(writer.AddOccurrence(sub, bolt, "Bolt-2", 10, 0, 0), Succeeded());
  ASSERT_THAT(writer.AddOccurrence(sub, bolt, nullptr, 20, 0, 0), Succeeded());
  ASSERT_THAT(writer.AddOccurrence(root, sub, "Sub-1", 0, 0, 0), Succeeded());
  ASSERT_THAT(writer.AddOccurrence(root, sub, "Sub-1", 0, 100, 0), Succeeded());
  ASSERT_THAT(writer.AddOccurrence(root, plate, "Plate", 0, 0, -2), Succeeded());
  ASSERT_THAT(writer.AddOccurrence(root, otherBolt, "Bolt-1", 50, 50, 0), Succeeded());
  const std::string path = File("nested.step");
  std::string error;
  ASSERT_THAT(writer.Write(path.c_str(), &error), Succeeded()) << error;

  ImportPtr import = Import(path, "T");
  ASSERT_NE(import, nullptr);
  CheckAgainstXcaf(*import, path);

  std::vector<VORStepImport::Row> rows;
  ASSERT_THAT(import->GetRows(&rows, 100), Succeeded());
  std::vector<std::string> names;
  for (const VORStepImport::Row& row : rows) names.push_back(row.pathName);
  // A product used in two places: one object, a path for each place; repeated names get a suffix.
  EXPECT_THAT(names, ::testing::IsSupersetOf({"T:Assembly", "T:Assembly/Sub-1",
                                              "T:Assembly/Sub-1-2", "T:Assembly/Sub-1/Bolt-1",
                                              "T:Assembly/Sub-1-2/Bolt-2", "T:Assembly/Sub-1/Bolt-3",
                                              "T:Assembly/Plate", "T:Assembly/Bolt-1-2"}));
  EXPECT_NE(import->FindObject(PLMCoreReference, "Bolt"), nullptr);
  EXPECT_NE(import->FindObject(PLMCoreReference, "Bolt-2"), nullptr);
  EXPECT_NE(import->FindObject(PLMCoreRepReference, "Bolt.shape"), nullptr);
  EXPECT_NE(import->FindObject(PLMCoreRepInstance, "Bolt-1.shape"), nullptr);
  EXPECT_EQ(import->FindObject(PLMCoreInstance, "Bolt"), nullptr);
  // The same product object in both places.
  VORPathElement* first = Hold(import->MakePath("T:Assembly/Sub-1/Bolt-1"));
  VORPathElement* second = Hold(import->MakePath("T:Assembly/Sub-1-2/Bolt-1"));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ((*first)[2], (*second)[2]);
  EXPECT_NE((*first)[1], (*second)[1]);
  // The pick path of a placement.
  VORPathElement* pick = Hold(import->MakePath("T:Assembly/Sub-1/Bolt-1/Bolt-1.shape"));
  ASSERT_NE(pick, nullptr);
  EXPECT_EQ(LeafCoreType(pick), PLMCoreRepInstance);

  // Names that are no path of the import.
  for (const char* wrong : {"T:", "T:Sub", "T:Assembly/Bolt-2", "U:Assembly", "Assembly",
                            "T:Assembly/Sub-1/Bolt-1/Bolt-1.shape/x", "T:Assembly//Plate",
                            "T:Assembly/Sub-1.shape", "T:Assembly/Plate/Bolt-1.shape"}) {
    SCOPED_TRACE(wrong);
    EXPECT_EQ(import->MakePath(wrong), nullptr);
    EXPECT_FALSE(import->FindRow(wrong, nullptr));
  }
}

// Every pick handed over through one path object refilled in place is the pick MakePickPaths
// makes, object for object, in its order; a path the visitor keeps stays as it was handed over
// while the picks after it go through another.
TEST_F(StepImportTest, PicksVisitedInPlaceAreThePickPathsInOrder) {
  VORStepAssemblyWriter writer;
  const int bolt = writer.AddPart("Bolt", 1, 1, 10);
  const int plate = writer.AddPart("Plate", 100, 50, 2);
  const int sub = writer.AddAssembly("Sub");
  const int deep = writer.AddAssembly("Deep");
  const int root = writer.AddAssembly("Assembly");
  ASSERT_THAT(writer.AddOccurrence(deep, bolt, "Bolt-1", 0, 0, 0), Succeeded());
  ASSERT_THAT(writer.AddOccurrence(sub, bolt, "Bolt-1", 0, 0, 0), Succeeded());
  ASSERT_THAT(writer.AddOccurrence(sub, deep, "Deep-1", 10, 0, 0), Succeeded());
  ASSERT_THAT(writer.AddOccurrence(sub, bolt, "Bolt-2", 20, 0, 0), Succeeded());
  ASSERT_THAT(writer.AddOccurrence(root, sub, "Sub-1", 0, 0, 0), Succeeded());
  ASSERT_THAT(writer.AddOccurrence(root, plate, "Plate", 0, 0, -2), Succeeded());
  ASSERT_THAT(writer.AddOccurrence(root, sub, "Sub-2", 0, 100, 0), Succeeded());
  const std::string path = File("visited.step");
  ASSERT_THAT(writer.Write(path.c_str(), nullptr), Succeeded());
  ImportPtr import = Import(path, "V");
  ASSERT_NE(import, nullptr);
  std::vector<VORPathElement*> made;
  ASSERT_THAT(import->MakePickPaths(&made, 100), Succeeded());
  ASSERT_EQ(made.size(), 7u);
  for (VORPathElement* p : made) Hold(p);

  struct Seen {
    std::vector<long> indices;
    std::vector<std::vector<VORBaseUnknown*>> objects;
    std::vector<VORPathElement*> through;
    long keepAt = -1;  // the pick whose path the visitor keeps
    VORPathElement* kept = nullptr;
    long stopAfter = 100;
  };
  auto visit = [](void* context, long index, VORPathElement* p) {
    Seen* seen = static_cast<Seen*>(context);
    seen->indices.push_back(index);
    seen->through.push_back(p);
    std::vector<VORBaseUnknown*> objects;
    for (int i = 0; i < p->GetSize(); ++i) objects.push_back((*p)[i]);
    seen->objects.push_back(objects);
    EXPECT_EQ(p->NextFatherElement(), nullptr) << "handed over as a fresh path, cursor on none";
    p->InitToLeafElement();
    p->NextFatherElement();
    if (index == seen->keepAt) {
      p->AddRef();
      seen->kept = p;
    }
    return index + 1 < seen->stopAfter ? 1 : 0;
  };
  auto objectsOf = [](VORPathElement* p) {
    std::vector<VORBaseUnknown*> objects;
    for (int i = 0; i < p->GetSize(); ++i) objects.push_back((*p)[i]);
    return objects;
  };

  Seen seen;
  seen.keepAt = 2;
  ASSERT_THAT(import->VisitPickPaths(visit, &seen, 100), Succeeded());
  ASSERT_EQ(seen.indices, (std::vector<long>{0, 1, 2, 3, 4, 5, 6}));
  for (std::size_t i = 0; i < made.size(); ++i)
    EXPECT_EQ(seen.objects[i], objectsOf(made[i])) << "pick " << i;
  EXPECT_EQ(seen.through[0], seen.through[2]) << "one path object, refilled";
  EXPECT_NE(seen.through[3], seen.through[2]) << "the kept path is not refilled";
  EXPECT_EQ(seen.through[3], seen.through[6]);
  ASSERT_NE(seen.kept, nullptr);
  EXPECT_EQ(objectsOf(Hold(seen.kept)), objectsOf(made[2]));
  EXPECT_EQ(seen.kept->GetRefCount(), 1u) << "the visit gave its own back";

  // Stopped by the visitor; too many picks: nothing visited. Nothing is left alive.
  const long alive = VORTestKit::LeakedComponents();
  Seen stopped;
  stopped.stopAfter = 3;
  ASSERT_THAT(import->VisitPickPaths(visit, &stopped, 100), Succeeded());
  EXPECT_EQ(stopped.indices, (std::vector<long>{0, 1, 2}));
  Seen none;
  EXPECT_THAT(import->VisitPickPaths(visit, &none, 6), Failed());
  EXPECT_TRUE(none.indices.empty());
  EXPECT_THAT(import->VisitPickPaths(nullptr, &none, 100), Failed());
  EXPECT_EQ(VORTestKit::LeakedComponents(), alive);
}

TEST_F(StepImportTest, UnnamedItemsGetReadableNames) {
  VORStepAssemblyWriter writer;
  const int part = writer.AddPart(nullptr, 1, 1, 1);
  const int root = writer.AddAssembly("Box");
  const int named = writer.AddPart("Geh\xC3\xA4use \xC3\x98" "6", 1, 1, 1);  // "Gehäuse Ø6"
  ASSERT_THAT(writer.AddOccurrence(root, part, nullptr, 0, 0, 0), Succeeded());
  ASSERT_THAT(writer.AddOccurrence(root, part, nullptr, 5, 0, 0), Succeeded());
  ASSERT_THAT(writer.AddOccurrence(root, named, nullptr, 9, 0, 0), Succeeded());
  const std::string path = File("unnamed.step");
  ASSERT_THAT(writer.Write(path.c_str(), nullptr), Succeeded());
  ImportPtr import = Import(path, nullptr);  // named after the file
  ASSERT_NE(import, nullptr);
  CheckAgainstXcaf(*import, path);
  std::vector<VORStepImport::Row> rows;
  ASSERT_THAT(import->GetRows(&rows, 100), Succeeded());
  ASSERT_EQ(rows.size(), 4u);
  // An unnamed placement is called after its product: in the path by its segment, on the row by
  // the product's name as the file writes it.
  EXPECT_EQ(rows[1].label, rows[1].pathName.substr(rows[1].pathName.rfind('/') + 1));
  EXPECT_EQ(rows[3].pathName.substr(rows[3].pathName.rfind('/') + 1), "Geh_use__6-1");
  EXPECT_EQ(rows[3].label, "Geh\xC3\xA4use \xC3\x98" "6-1");
  EXPECT_EQ(rows[3].named, 0);
  const std::string prefix = TempPath("unnamed").substr(TempPath("unnamed").rfind('/') + 1);
  EXPECT_EQ(rows[0].pathName, VORStepImport::SessionName(prefix) + ":Box");
  for (const VORStepImport::Row& row : rows) {
    SCOPED_TRACE(row.pathName);
    EXPECT_EQ(row.pathName.find("//"), std::string::npos);
    EXPECT_NE(row.pathName.back(), '/');
  }
  EXPECT_NE(rows[1].pathName, rows[2].pathName);
}

// An assembly without occurrences comes back from XCAF as a part without geometry: a row with
// nothing below it and nothing to pick; a file of only that still imports.
TEST_F(StepImportTest, EmptyAssembliesAreRowsWithoutPicks) {
  VORStepAssemblyWriter writer;
  const int root = writer.AddAssembly("Root");
  const int empty = writer.AddAssembly("Empty");
  const int part = writer.AddPart("Part", 1, 1, 1);
  ASSERT_THAT(writer.AddOccurrence(root, empty, "Empty-1", 0, 0, 0), Succeeded());
  ASSERT_THAT(writer.AddOccurrence(root, part, "Part-1", 0, 0, 0), Succeeded());
  const std::string path = File("empty-assembly.step");
  ASSERT_THAT(writer.Write(path.c_str(), nullptr), Succeeded());
  ImportPtr import = Import(path, "E");
  ASSERT_NE(import, nullptr);
  CheckAgainstXcaf(*import, path);
  VORStepImport::Row row;
  ASSERT_TRUE(import->FindRow("E:Root/Empty-1", &row));
  EXPECT_TRUE(row.pickPathName.empty());
  EXPECT_EQ(import->MakePath("E:Root/Empty-1/Empty-1.shape"), nullptr);
  EXPECT_EQ(import->GetCounts().pickPaths, 1);

  VORStepAssemblyWriter lonely;
  lonely.AddAssembly("Lonely");
  const std::string lonelyPath = File("lonely.step");
  ASSERT_THAT(lonely.Write(lonelyPath.c_str(), nullptr), Succeeded());
  ImportPtr alone = Import(lonelyPath, "L");
  ASSERT_NE(alone, nullptr);
  CheckAgainstXcaf(*alone, lonelyPath);
  EXPECT_EQ(alone->GetCounts().rows, 1);
  EXPECT_EQ(alone->GetCounts().pickPaths, 0);
  std::string error;
  EXPECT_THAT(alone->WriteGlb(File("lonely.glb").c_str(), 0.0, &error), Failed());
  EXPECT_THAT(error, HasSubstr("no geometry"));
}

TEST_F(StepImportTest, NonAsciiAndBlankNamesBecomeSessionNames) {
  VORStepAssemblyWriter writer;
  const int part = writer.AddPart("\xC3\x89" "crou M4", 1, 1, 1);  // "Écrou M4"
  const int root = writer.AddAssembly("Main assembly");
  ASSERT_THAT(writer.AddOccurrence(root, part, "\xC3\x89" "crou:1", 0, 0, 0), Succeeded());
  const std::string path = File("utf8.step");
  ASSERT_THAT(writer.Write(path.c_str(), nullptr), Succeeded());
  ImportPtr import = Import(path, "U");
  ASSERT_NE(import, nullptr);
  std::vector<VORStepImport::Row> rows;
  ASSERT_THAT(import->GetRows(&rows, 100), Succeeded());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].pathName, "U:Main_assembly");
  EXPECT_EQ(rows[1].pathName, "U:Main_assembly/_crou_1");
  EXPECT_EQ(rows[1].pickPathName, "U:Main_assembly/_crou_1/_crou_1.shape");
  // The row keeps the file's own name for display.
  EXPECT_EQ(rows[1].label, "\xC3\x89" "crou:1");
  EXPECT_NE(import->FindObject(PLMCoreReference, "_crou_M4"), nullptr);
}

// A character a path cannot hold is one '_', however many bytes it takes in UTF-8; a byte that
// is no UTF-8 is one too. The file's names reach the path as products and occurrences; a file
// name (which Open CASCADE does not decode) as the stem an unnamed root is called by.
TEST_F(StepImportTest, PathSegmentsTakeOneUnderscoreACharacter) {
  struct Case {
    const char* what;
    std::string name;
    std::string segment;
    bool inFile;  // a name the file can give: valid UTF-8
  };
  const std::vector<Case> cases = {
      {"ASCII", "Bolt-1.a_b", "Bolt-1.a_b", true},
      {"ASCII a path cannot hold", "M4 x 20, a:b", "M4_x_20__a_b", true},
      {"two bytes", "Tr\xC3\xA4ger", "Tr_ger", true},
      {"an emoji of four bytes", "Nut \xF0\x9F\x94\xA9", "Nut__", true},
      {"nothing but non-ASCII", "\xD0\x91\xD0\xBE\xD0\xBB\xD1\x82\xE9\x83\xA8\xE5\x93\x81",
       "______", true},
      // A stray byte, a continuation alone, a lead byte cut short at the end.
      {"bytes that are no UTF-8", "a\xFF\x80z\xE2\x82", "a__z_", false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    if (c.inFile) {
      // Open CASCADE reads a usage's name of no printable ASCII as none, and names the
      // occurrence by the usage's identifier: the occurrence's name ends in ASCII.
      VORStepAssemblyWriter writer;
      const int part = writer.AddPart((c.name + "+").c_str(), 1, 1, 1);
      const int root = writer.AddAssembly(c.name.c_str());
      ASSERT_THAT(writer.AddOccurrence(root, part, (c.name + "-1").c_str(), 0, 0, 0), Succeeded());
      const std::string path = File("segment-" + std::to_string(i) + ".step");
      ASSERT_THAT(writer.Write(path.c_str(), nullptr), Succeeded());
      ImportPtr import = Import(path, "N");
      ASSERT_NE(import, nullptr);
      std::vector<VORStepImport::Row> rows;
      ASSERT_THAT(import->GetRows(&rows, 100), Succeeded());
      ASSERT_EQ(rows.size(), 2u);
      EXPECT_EQ(rows[0].pathName, "N:" + c.segment);
      EXPECT_EQ(rows[0].label, c.name);
      EXPECT_EQ(rows[1].pathName, rows[0].pathName + "/" + c.segment + "-1");
      EXPECT_EQ(rows[1].label, c.name + "-1");
      EXPECT_EQ(rows[1].pickPathName, rows[1].pathName + "/" + c.segment + "-1.shape");
      EXPECT_NE(Hold(import->MakePath(rows[1].pickPathName.c_str())), nullptr);
      EXPECT_NE(import->FindObject(PLMCoreReference, (c.segment + "_").c_str()), nullptr);
    }
    VORStepAssemblyWriter unnamed;
    const int part = unnamed.AddPart(nullptr, 1, 1, 1);
    const int root = unnamed.AddAssembly(nullptr);
    ASSERT_THAT(unnamed.AddOccurrence(root, part, nullptr, 0, 0, 0), Succeeded());
    // Open CASCADE's writer takes a file name for Latin-1: the file is renamed to its own.
    const std::string written = File("stem-" + std::to_string(i) + ".step");
    const std::string path = File(c.name + ".step");
    ASSERT_THAT(unnamed.Write(written.c_str(), nullptr), Succeeded());
    ASSERT_EQ(std::rename(written.c_str(), path.c_str()), 0);
    ImportPtr import = Import(path, nullptr);
    ASSERT_NE(import, nullptr);
    std::vector<VORStepImport::Row> rows;
    ASSERT_THAT(import->GetRows(&rows, 100), Succeeded());
    ASSERT_EQ(rows.size(), 2u);
    const std::string stem = path.substr(path.rfind('/') + 1, path.size() - path.rfind('/') - 6);
    const std::string segment = stem.substr(0, stem.size() - c.name.size()) + c.segment;
    EXPECT_EQ(import->GetName(), segment);
    EXPECT_EQ(rows[0].pathName, segment + ":" + segment);
    EXPECT_EQ(rows[0].label, stem);  // the file's name as it is
    EXPECT_NE(Hold(import->MakePath(rows[0].pathName.c_str())), nullptr);
  }
}

// The generator's names beyond ASCII, written as STEP's escapes, come back as the labels of the
// rows in UTF-8, and their paths take one '_' a character; names of 5000 characters are whole.
TEST_F(StepImportTest, GeneratedNamesComeBackAsTheirLabels) {
  VORStepAssemblyGenerator::Options options;
  options.parts = 5;
  options.products = 5;
  options.perAssembly = 3;
  options.names = VORStepAssemblyGenerator::kUnicodeNames;
  const std::string path = File("unicode.step");
  std::string error;
  ASSERT_THAT(VORStepAssemblyGenerator(options).Write(path.c_str(), nullptr, &error), Succeeded())
      << error;
  ImportPtr import = Import(path, "G");
  ASSERT_NE(import, nullptr);
  CheckAgainstXcaf(*import, path);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"G:Root", "Root"},
      {"G:Root/______-1-1.1", "\xD0\xA1\xD0\xB1\xD0\xBE\xD1\x80\xD0\xBA\xD0\xB0-1-1.1"},
      {"G:Root/______-1-1.1/Tr_ger-1.1", "Tr\xC3\xA4ger-1.1"},
      {"G:Root/______-1-1.1/____-2.1", "\xD0\x91\xD0\xBE\xD0\xBB\xD1\x82-2.1"},
      {"G:Root/______-1-1.1/__-3.1", "\xE9\x83\xA8\xE5\x93\x81-3.1"},
      {"G:Root/______-1-2.1", "\xD0\xA1\xD0\xB1\xD0\xBE\xD1\x80\xD0\xBA\xD0\xB0-1-2.1"},
      {"G:Root/______-1-2.1/Nut_-4.1", "Nut\xF0\x9F\x94\xA9-4.1"},
      {"G:Root/______-1-2.1/Tr_ger-5.1", "Tr\xC3\xA4ger-5.1"},
  };
  std::vector<VORStepImport::Row> rows;
  ASSERT_THAT(import->GetRows(&rows, 100), Succeeded());
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].pathName, expected[i].first);
    EXPECT_EQ(rows[i].label, expected[i].second);
  }
  EXPECT_NE(import->FindObject(PLMCoreReference, "Nut_-4"), nullptr);

  // Long names, ASCII and not: the second part's path, "Box-2-abc..." or "____-2-abc...", is
  // its label but for the four Cyrillic letters.
  options.depth = 0;
  options.parts = 2;
  options.products = 2;
  for (const auto names :
       {VORStepAssemblyGenerator::kLongNames, VORStepAssemblyGenerator::kLongUnicodeNames}) {
    options.names = names;
    const VORStepAssemblyGenerator generator(options);
    const std::string longPath = File("long-" + std::to_string(names) + ".step");
    ASSERT_THAT(generator.Write(longPath.c_str(), nullptr, &error), Succeeded()) << error;
    ImportPtr named = Import(longPath, "L");
    ASSERT_NE(named, nullptr);
    CheckAgainstXcaf(*named, longPath);
    ASSERT_THAT(named->GetRows(&rows, 100), Succeeded());
    ASSERT_EQ(rows.size(), 3u);
    for (int part = 0; part < 2; ++part) {
      SCOPED_TRACE(rows[part + 1].label.substr(0, 20));
      EXPECT_EQ(rows[part + 1].label, generator.PartName(part) + ".1");
    }
    const bool unicode = names == VORStepAssemblyGenerator::kLongUnicodeNames;
    const std::string& label = rows[2].label;
    ASSERT_GT(label.size(), 5000u);
    EXPECT_EQ(rows[2].pathName, "L:Root/" + (unicode ? "____" + label.substr(8) : label));
    EXPECT_EQ(label.substr(unicode ? 8 : 3, 8), "-2-abcde");
    EXPECT_EQ(rows[2].pathName.size(), 7u + 5002u);
  }
}

// Beyond ASCII, one '_' a character, however many bytes it takes; one a byte that is no UTF-8.
TEST_F(StepImportTest, SessionNames) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Bolt", "Bolt"},
      {"Bolt-1.a_b", "Bolt-1.a_b"},
      {"M4 x 20", "M4_x_20"},
      {"a/b:c", "a_b_c"},
      {"1206_SMD", "_1206_SMD"},
      {"", "_"},
      {"-x", "_-x"},
      {"\xC3\xA9t\xC3\xA9", "_t_"},
      {"Tr\xC3\xA4ger", "Tr_ger"},
      {"\xF0\x9F\x94\xA9", "_"},
      {"\xE9\x83\xA8\xE5\x93\x81-3", "__-3"},
      {"a\xFF\x80z", "a__z"},
      {"x\xE2\x82", "x_"},
      {"\xC3z", "_z"},
      {"\xF8\x88\x80", "___"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(VORStepImport::SessionName(c.first), c.second);
  }
  std::string name, rest;
  EXPECT_TRUE(VORStepImport::SplitPathName("M:Root/A", &name, &rest));
  EXPECT_EQ(name, "M");
  EXPECT_EQ(rest, "Root/A");
  EXPECT_FALSE(VORStepImport::SplitPathName(":Root", nullptr, nullptr));
  EXPECT_FALSE(VORStepImport::SplitPathName("Root", nullptr, nullptr));
  EXPECT_FALSE(VORStepImport::SplitPathName(nullptr, nullptr, nullptr));
}

// Each bad file is an error that names the file, and leaves nothing behind.
TEST_F(StepImportTest, BadFilesAreErrorsThatNameTheFile) {
  VORStepAssemblyWriter writer;
  const int part = writer.AddPart("Bolt", 1, 1, 1);
  const int sub = writer.AddAssembly("Sub");
  const int root = writer.AddAssembly("Assembly");
  ASSERT_THAT(writer.AddOccurrence(sub, part, "Bolt-1", 0, 0, 0), Succeeded());
  ASSERT_THAT(writer.AddOccurrence(root, sub, "Sub-1", 0, 0, 0), Succeeded());
  const std::string good = File("good.step");
  ASSERT_THAT(writer.Write(good.c_str(), nullptr), Succeeded());
  const std::string text = ReadText(good);

  const std::string truncated = File("truncated.step");
  WriteText(truncated, text.substr(0, text.size() / 2));
  const std::string notStep = File("notstep.step");
  WriteText(notStep, "solid cube\nendsolid cube\n");
  const std::string garbage = File("garbage.step");
  WriteText(garbage, "ISO-10303-21;\nHEADER;\nnot step (((;\nENDSEC;\nDATA;\n#1 = FOO(;\n"
                     "ENDSEC;\nEND-ISO-10303-21;\n");
  const std::string empty = File("empty.step");
  WriteText(empty,
            "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
            "FILE_NAME('empty','',(''),(''),'','','');\n"
            "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\nENDSEC;\n"
            "DATA;\nENDSEC;\nEND-ISO-10303-21;\n");
  // NEXT_ASSEMBLY_USAGE_OCCURRENCE('id','name','',#relating,#related,$): the usage named
  // placement made to place, instead of its product, the relating product of the usage named
  // target (Open CASCADE's reader would drop the loop and every assembly on it, silently).
  auto loop = [&](const std::string& placement, const std::string& target) {
    std::vector<std::pair<size_t, std::vector<std::string>>> usages;
    for (size_t at = text.find("NEXT_ASSEMBLY_USAGE_OCCURRENCE("); at != std::string::npos;
         at = text.find("NEXT_ASSEMBLY_USAGE_OCCURRENCE(", at + 1)) {
      const size_t open = text.find('(', at) + 1;
      std::vector<std::string> args;
      std::stringstream list(text.substr(open, text.find(");", open) - open));
      for (std::string arg; std::getline(list, arg, ',');) args.push_back(arg);
      usages.push_back({open, args});
    }
    std::string edited = text;
    std::string relating;
    for (const auto& usage : usages)
      if (usage.second[1] == "'" + target + "'") relating = usage.second[3];
    for (const auto& usage : usages) {
      if (usage.second[1] != "'" + placement + "'") continue;
      std::vector<std::string> args = usage.second;
      const size_t length = text.find(");", usage.first) - usage.first;
      args[4] = relating;
      std::string joined;
      for (const std::string& arg : args) joined += (joined.empty() ? "" : ",") + arg;
      edited.replace(usage.first, length, joined);
    }
    return edited;
  };
  const std::string inItself = File("initself.step");
  WriteText(inItself, loop("Bolt-1", "Bolt-1"));  // Sub placed in Sub
  const std::string throughAnother = File("through.step");
  WriteText(throughAnother, loop("Bolt-1", "Sub-1"));  // Assembly in Sub in Assembly

  struct Case {
    const char* what;
    std::string path;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"missing", TempPath("missing.step"), "No such file"},
      {"a folder", ::testing::TempDir(), "cannot read"},
      {"not STEP", notStep, "not a STEP file"},
      {"truncated", truncated, "truncated"},
      {"framed, but no STEP inside", garbage, "cannot read it as STEP"},
      {"no product", empty, "holds no product"},
      {"placed in itself", inItself, "the product \"Sub\" contains itself"},
      {"placed in itself through another", throughAnother, "contains itself"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const long before = VORTestKit::LeakedComponents();
    VORStepImport* import = reinterpret_cast<VORStepImport*>(1);
    std::string error;
    EXPECT_THAT(VORStepImport::Import(c.path.c_str(), "X", &import, &error), Failed());
    EXPECT_EQ(import, nullptr);
    EXPECT_THAT(error, HasSubstr(c.path + ": "));
    EXPECT_THAT(error, HasSubstr(c.why));
    EXPECT_EQ(VORTestKit::LeakedComponents(), before);
    delete import;
  }
}

TEST_F(StepImportTest, UnimportReleasesEverythingAndAllocationFailuresLeaveNothing) {
  VORStepAssemblyWriter writer;
  const int part = writer.AddPart("Bolt", 1, 1, 1);
  const int sub = writer.AddAssembly("Sub");
  const int root = writer.AddAssembly("Assembly");
  ASSERT_THAT(writer.AddOccurrence(sub, part, "Bolt-1", 0, 0, 0), Succeeded());
  ASSERT_THAT(writer.AddOccurrence(root, sub, "Sub-1", 0, 0, 0), Succeeded());
  const std::string path = File("small.step");
  ASSERT_THAT(writer.Write(path.c_str(), nullptr), Succeeded());

  const long before = VORTestKit::LeakedComponents();
  // Every object of the import, made by asking for every path (tree rows and 3D picks) and for
  // the products no path goes through.
  auto makeEveryPath = [](const VORStepImport& import) {
    std::vector<VORPathElement*> picks;
    bool made = SUCCEEDED(import.MakePickPaths(&picks, 100));
    for (VORPathElement* pick : picks) pick->Release();
    std::vector<VORStepImport::Row> rows;
    made = SUCCEEDED(import.GetRows(&rows, 100)) && made;
    for (const VORStepImport::Row& row : rows) {
      VORPathElement* path = import.MakePath(row.pathName.c_str());
      made = path && made;
      if (path) path->Release();
    }
    made = import.FindObject(0, "Sub") && made;
    made = import.FindObject(0, "Bolt") && made;
    return import.FindObject(2, "Bolt.shape") && made;
  };
  long components = 0;
  {
    ImportPtr import = Import(path, "S");
    ASSERT_NE(import, nullptr);
    // Objects are made when first asked for, not by the import.
    EXPECT_EQ(VORTestKit::LeakedComponents(), before);
    EXPECT_TRUE(makeEveryPath(*import));
    components = VORTestKit::LeakedComponents() - before;
    // Products and occurrences with their implementation objects, a shape and a shape
    // occurrence: 3 * 2 + 2 * 2 + 1 + 1.
    EXPECT_EQ(components, 12);
    // Asked again, the same objects.
    EXPECT_TRUE(makeEveryPath(*import));
    EXPECT_EQ(VORTestKit::LeakedComponents() - before, 12);
  }
  EXPECT_EQ(VORTestKit::LeakedComponents(), before);

  // Every host allocation of the paths failing in turn: that path is not made, what was made
  // stays whole, a second ask makes the rest, and deleting the import releases all.
  for (long nth = 1; nth <= components; ++nth) {
    SCOPED_TRACE(nth);
    ImportPtr import = Import(path, "S");
    ASSERT_NE(import, nullptr);
    VORComponentAllocator::FailNthAllocation(nth);
    EXPECT_FALSE(makeEveryPath(*import));
    VORComponentAllocator::FailNthAllocation(0);
    EXPECT_TRUE(makeEveryPath(*import));
    EXPECT_EQ(VORTestKit::LeakedComponents() - before, components);
    import.reset();
    EXPECT_EQ(VORTestKit::LeakedComponents(), before);
  }
}

// Progress comes in phases, in order, each share between 0 and 1, and never after the import: a
// caller times the importer's own work by them and shows a long read.
TEST_F(StepImportTest, ProgressComesInPhases) {
  VORStepAssemblyWriter writer;
  const int part = writer.AddPart("Bolt", 1, 1, 1);
  const int root = writer.AddAssembly("Assembly");
  ASSERT_THAT(writer.AddOccurrence(root, part, "Bolt-1", 0, 0, 0), Succeeded());
  const std::string path = File("progress.step");
  ASSERT_THAT(writer.Write(path.c_str(), nullptr), Succeeded());
  // Within a phase the share only grows; the parse reports the share of the file read.
  struct Seen {
    std::vector<std::string> phases;
    std::vector<double> last;
    bool inRange = true;
    bool growing = true;
    static void Report(void* context, double done, const char* phase) {
      Seen* seen = static_cast<Seen*>(context);
      if (done < 0.0 || done > 1.0) seen->inRange = false;
      if (seen->phases.empty() || seen->phases.back() != phase) {
        seen->phases.push_back(phase);
        seen->last.push_back(done);
      }
      if (done < seen->last.back()) seen->growing = false;
      seen->last.back() = done;
    }
  } seen;
  VORStepImport* import = nullptr;
  std::string error;
  ASSERT_THAT(VORStepImport::Import(path.c_str(), "P", &import, &error, &Seen::Report, &seen),
              Succeeded())
      << error;
  delete import;
  EXPECT_EQ(seen.phases,
            (std::vector<std::string>{"reading", "checking", "transferring", "building",
                                      "meshing"}));
  EXPECT_TRUE(seen.inRange);
  EXPECT_TRUE(seen.growing);
  EXPECT_GE(seen.last[0], 0.9);  // the parse read the whole file
  EXPECT_EQ(seen.last.back(), 1.0);
}

// The check of a large product's structure (seconds at a million parts) reports its share as it
// goes, growing to the whole, so that its caller can show how far it got and estimate the rest.
TEST_F(StepImportTest, TheCheckingPhaseReportsItsShare) {
  VORStepAssemblyGenerator::Options options;
  options.parts = 2000;
  options.products = 5;
  options.depth = 2;
  options.perAssembly = 100;
  const std::string path = File("checking.step");
  std::string error;
  ASSERT_THAT(VORStepAssemblyGenerator(options).Write(path.c_str(), nullptr, &error), Succeeded())
      << error;
  struct Seen {
    std::vector<double> shares;  // of the checking phase, in order
    static void Report(void* context, double done, const char* phase) {
      if (std::string(phase) == "checking") static_cast<Seen*>(context)->shares.push_back(done);
    }
  } seen;
  VORStepImport* import = nullptr;
  ASSERT_THAT(VORStepImport::Import(path.c_str(), "C", &import, &error, &Seen::Report, &seen),
              Succeeded())
      << error;
  delete import;
  ASSERT_FALSE(seen.shares.empty());
  EXPECT_EQ(seen.shares.front(), 0.0);
  EXPECT_EQ(seen.shares.back(), 1.0);
  std::set<double> between;
  for (size_t i = 0; i < seen.shares.size(); ++i) {
    if (i > 0) {
      EXPECT_GE(seen.shares[i], seen.shares[i - 1]) << i;
    }
    if (seen.shares[i] > 0.0 && seen.shares[i] < 1.0) between.insert(seen.shares[i]);
  }
  // Each step of the check, and the steps over many entities from within.
  EXPECT_GE(between.size(), 8u) << seen.shares.size() << " reports";
}

// A part whose meshing runs past its allowance (Open CASCADE's mesher can loop on a damaged
// surface) is imported without geometry, with a warning that names it; the structure stands.
TEST_F(StepImportTest, APartMeshedPastItsAllowanceHasNoGeometry) {
  VORStepAssemblyWriter writer;
  const int bolt = writer.AddPart("Bolt", 1, 1, 4);
  const int nut = writer.AddPart("Nut", 2, 2, 1);
  const int root = writer.AddAssembly("Assembly");
  ASSERT_THAT(writer.AddOccurrence(root, bolt, "Bolt-1", 0, 0, 0), Succeeded());
  ASSERT_THAT(writer.AddOccurrence(root, nut, "Nut-1", 0, 0, 4), Succeeded());
  const std::string path = File("allowance.step");
  ASSERT_THAT(writer.Write(path.c_str(), nullptr), Succeeded());
  for (double allowance : {0.0, 1e-9}) {
    SCOPED_TRACE(allowance);
    VORStepImport::Options options;
    options.meshAllowanceSeconds = allowance;
    VORStepImport* import = nullptr;
    std::string error;
    ASSERT_THAT(VORStepImport::Import(path.c_str(), "A", options, &import, &error), Succeeded())
        << error;
    ImportPtr held(import);
    const VORStepImport::Counts counts = import->GetCounts();
    EXPECT_EQ(counts.products, 3);
    EXPECT_EQ(counts.occurrences, 2);
    EXPECT_EQ(counts.rows, 3);
    if (allowance == 0.0) {
      EXPECT_EQ(counts.shapes, 2);
      EXPECT_TRUE(import->GetWarnings().empty());
      continue;
    }
    EXPECT_EQ(counts.shapes, 0);
    EXPECT_EQ(counts.pickPaths, 0);
    EXPECT_EQ(import->GetWarnings(),
              (std::vector<std::string>{
                  "the part \"Bolt\" took longer than 1e-09 s to mesh and is imported without "
                  "geometry",
                  "the part \"Nut\" took longer than 1e-09 s to mesh and is imported without "
                  "geometry"}));
  }
}

// glTF of the imported model: a use per 3D-pickable path, numbered by its pick, named by none.
TEST_F(StepImportTest, GlbNumbersEachUseByItsPick) {
  VORStepAssemblyWriter writer;
  const int part = writer.AddPart("Bolt", 1, 1, 10);
  const int root = writer.AddAssembly("Assembly");
  ASSERT_THAT(writer.AddOccurrence(root, part, "Bolt-1", 0, 0, 0), Succeeded());
  ASSERT_THAT(writer.AddOccurrence(root, part, "Bolt-2", 10, 0, 0), Succeeded());
  const std::string path = File("glb.step");
  ASSERT_THAT(writer.Write(path.c_str(), nullptr), Succeeded());
  ImportPtr import = Import(path, "G");
  ASSERT_NE(import, nullptr);
  std::string bytes;
  std::string error;
  ASSERT_THAT(import->WriteGlbBytes(&bytes, 0.0, &error), Succeeded()) << error;
  ASSERT_GT(bytes.size(), 20u);
  EXPECT_EQ(bytes.substr(0, 4), "glTF");
  const glbuses::Glb read = glbuses::Read(bytes);
  ASSERT_TRUE(read.read);
  EXPECT_EQ(read.picks, 2);
  ASSERT_EQ(read.uses.size(), 2u);
  for (long ordinal = 0; ordinal < 2; ++ordinal) {
    EXPECT_EQ(read.uses[ordinal].ordinal, ordinal);
    EXPECT_NEAR(read.uses[ordinal].matrix[3], 10.0 * ordinal, 1e-6);
  }
  EXPECT_EQ(bytes.find("Bolt-1"), std::string::npos);
  EXPECT_THAT(import->WriteGlb("/nonexistent-folder/x.glb", 0.0, &error), Failed());
  EXPECT_THAT(error, HasSubstr("/nonexistent-folder/x.glb"));
}

// Files the project did not write: Debian's freecad-common assemblies, occt-misc's parts.
TEST_F(StepImportTest, RealFilesMatchXcaf) {
  const std::vector<std::string> files = {
      "/usr/share/freecad/Mod/Idf/Idflibs/RLF_12545.stp",
      "/usr/share/freecad/Mod/Idf/Idflibs/I22_2_5_16withEPL22_6_16.stp",
      "/usr/share/opencascade/data/step/screw.step",
  };
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    if (access(file.c_str(), R_OK) != 0) {
      ADD_FAILURE() << "missing: install freecad-common and occt-misc";
      continue;
    }
    ImportPtr import = Import(file, "R");
    ASSERT_NE(import, nullptr);
    CheckAgainstXcaf(*import, file);
    EXPECT_GE(import->GetCounts().pickPaths, 1);
  }
}

}  // namespace

// A root part whose product shares an occurrence's identifier: its shape occurrence takes the
// next name, and each pick path leads to its own object.
TEST_F(StepImportTest, ARootPartAndAnOccurrenceOfOneNameGetTwoShapeOccurrences) {
  VORStepAssemblyWriter writer;
  writer.AddPart("Bolt", 1, 1, 1);
  const int nut = writer.AddPart("Nut", 1, 1, 1);
  const int root = writer.AddAssembly("Asm");
  ASSERT_THAT(writer.AddOccurrence(root, nut, "Bolt", 0, 0, 0), Succeeded());
  const std::string path = File("clash.step");
  ASSERT_THAT(writer.Write(path.c_str(), nullptr), Succeeded());
  ImportPtr import = Import(path, "S");
  ASSERT_NE(import, nullptr);
  std::vector<VORStepImport::Row> rows;
  ASSERT_THAT(import->GetRows(&rows, 100), Succeeded());
  std::vector<std::string> picks;
  for (const VORStepImport::Row& row : rows) picks.push_back(row.pickPathName);
  EXPECT_THAT(picks, ::testing::UnorderedElementsAre("", "S:Asm/Bolt/Bolt.shape",
                                                     "S:Bolt/Bolt.shape-2"));
  VORPathElement* occurrence = import->MakePath("S:Asm/Bolt/Bolt.shape");
  VORPathElement* rootPart = import->MakePath("S:Bolt/Bolt.shape-2");
  ASSERT_NE(occurrence, nullptr);
  ASSERT_NE(rootPart, nullptr);
  EXPECT_NE((*occurrence)[2], (*rootPart)[1]);
  EXPECT_EQ(import->FindObject(3, "Bolt.shape-2"), (*rootPart)[1]);
  EXPECT_EQ(import->MakePath("S:Bolt/Bolt.shape"), nullptr);
  occurrence->Release();
  rootPart->Release();
}
