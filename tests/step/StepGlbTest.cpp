// The glTF of an import beside what XCAF says of the same file: every 3D pick a use placed by
// the product of its path's placements, parent first, in its mesh's instancing table; each
// part's mesh once, made with the importer's deflection; and the tree's row limit.

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "GlbUses.h"
#include "StepTestFiles.h"
#include "StepXcafReference.h"
#include "VORHostTest.h"
#include "VORStepAssemblyGenerator.h"
#include "VORStepImport.h"

namespace {

struct ImportDeleter {
  void operator()(VORStepImport* import) const { delete import; }
};
using ImportPtr = std::unique_ptr<VORStepImport, ImportDeleter>;

// The JSON chunk of a .glb.
nlohmann::json GlbJson(const std::string& glb) {
  if (glb.size() < 20 || glb.compare(0, 4, "glTF") != 0) return nlohmann::json();
  uint32_t length = 0;
  std::memcpy(&length, glb.data() + 12, 4);
  return nlohmann::json::parse(glb.substr(20, length), nullptr, false);
}

class StepGlbTest : public VORHostTest {
 protected:
  void TearDown() override {
    for (const std::string& file : files_) std::remove(file.c_str());
    VORHostTest::TearDown();
  }
  std::string Generate(const std::string& name, const VORStepAssemblyGenerator::Options& options) {
    files_.push_back(steptest::TempPath("vorglb-", name));
    std::string error;
    EXPECT_THAT(VORStepAssemblyGenerator(options).Write(files_.back().c_str(), nullptr, &error),
                Succeeded())
        << error;
    return files_.back();
  }
  ImportPtr Import(const std::string& path) {
    VORStepImport* import = nullptr;
    std::string error;
    EXPECT_THAT(VORStepImport::Import(path.c_str(), "G", &import, &error), Succeeded()) << error;
    return ImportPtr(import);
  }
  std::vector<std::string> files_;
};

// Rotated sub-assemblies under rotated assemblies: placements do not commute, so a use's matrix
// composed child first differs from XCAF's. The uses are numbered as the picks, each once.
TEST_F(StepGlbTest, UsesArePlacedByTheirPathParentFirst) {
  VORStepAssemblyGenerator::Options options;
  options.parts = 24;
  options.products = 3;
  options.depth = 2;
  options.perAssembly = 4;
  options.rotate = true;
  const std::string path = Generate("rotated.step", options);
  ImportPtr import = Import(path);
  ASSERT_NE(import, nullptr);
  const StepXcafReference xcaf = StepXcafReference::Of(path);
  ASSERT_TRUE(xcaf.read);
  std::string glb;
  std::string error;
  ASSERT_THAT(import->WriteGlbBytes(&glb, 0.0, &error), Succeeded()) << error;
  const glbuses::Glb read = glbuses::Read(glb);
  ASSERT_TRUE(read.read);
  const nlohmann::json& nodes = read.json["nodes"];
  // The root turns millimetres, Z up, into metres, Y up; a node a mesh below it, none a use.
  const std::vector<double> toGltf = {0.001, 0, 0, 0, 0, 0, -0.001, 0, 0, 0.001, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(nodes[0]["matrix"].get<std::vector<double>>(), toGltf);
  EXPECT_EQ(nodes.size(), 3u + 1);
  EXPECT_EQ(read.picks, static_cast<long>(xcaf.pickPlacements.size()));
  ASSERT_EQ(read.uses.size(), xcaf.pickPlacements.size());
  for (size_t i = 0; i < xcaf.pickPlacements.size(); ++i) {
    SCOPED_TRACE(i);
    const glbuses::Use& use = read.uses[i];
    EXPECT_EQ(use.ordinal, static_cast<long>(i));
    EXPECT_TRUE(use.instanced);
    for (int row = 0; row < 3; ++row)
      for (int column = 0; column < 4; ++column) {
        const double expected = xcaf.pickPlacements[i][row * 4 + column];
        EXPECT_NEAR(use.matrix[row * 4 + column], expected, 1e-6 * std::max(1.0, std::fabs(expected)))
            << "row " << row << " column " << column;
      }
  }
  // Each part's mesh once, whatever its uses; no names of uses.
  EXPECT_EQ(read.json["meshes"].size(), 3u);
  EXPECT_EQ(glb.find("Asm-"), std::string::npos);
}

// A curved part (Open CASCADE's sample screw), meshed at the importer's own deflection: the
// triangles are those of Open CASCADE's mesher at that deflection, so a coarser or finer choice
// shows.
TEST_F(StepGlbTest, MeshesAreMadeWithTheAutomaticDeflection) {
  const std::string path = "/usr/share/opencascade/data/step/screw.step";
  if (access(path.c_str(), R_OK) != 0) GTEST_FAIL() << "missing: install occt-misc";
  ImportPtr import = Import(path);
  ASSERT_NE(import, nullptr);
  const StepXcafReference xcaf = StepXcafReference::Of(path, -1.0);
  ASSERT_TRUE(xcaf.read);
  std::string glb;
  std::string error;
  ASSERT_THAT(import->WriteGlbBytes(&glb, 0.0, &error), Succeeded()) << error;
  const glbuses::Glb read = glbuses::Read(glb);
  const nlohmann::json& json = read.json;
  ASSERT_TRUE(read.read);
  ASSERT_EQ(read.uses.size(), xcaf.pickTriangles.size());
  for (size_t i = 0; i < xcaf.pickTriangles.size(); ++i) {
    const nlohmann::json& mesh = json["meshes"][static_cast<size_t>(read.uses[i].mesh)];
    const size_t indices = mesh["primitives"][0]["indices"].get<size_t>();
    EXPECT_EQ(json["accessors"][indices]["count"].get<long>(), 3 * xcaf.pickTriangles[i]);
    EXPECT_GT(xcaf.pickTriangles[i], 100);  // curved: many more than a box's 12
  }
  // A deflection other than the one the meshes were made with is refused, not ignored.
  EXPECT_THAT(import->WriteGlbBytes(&glb, xcaf.automaticDeflection * 10, &error), Failed());
  EXPECT_THAT(error, ::testing::HasSubstr("import again"));
  EXPECT_THAT(import->WriteGlbBytes(&glb, xcaf.automaticDeflection, &error), Succeeded());
}

// Parts of solids and parts of one face, with and without colours: each part's mesh has its
// triangles (a face's lie flat), and its material is the colour the file gives its product,
// in glTF's linear terms; no colours, no materials.
TEST_F(StepGlbTest, PartsAreMeshedInTheirColours) {
  struct Case {
    const char* what;
    VORStepAssemblyGenerator::Shape shape;
    int colours;
  };
  const std::vector<Case> cases = {
      {"boxes", VORStepAssemblyGenerator::kBox, 3},
      {"faces", VORStepAssemblyGenerator::kFace, 3},
      {"faces without colours", VORStepAssemblyGenerator::kFace, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VORStepAssemblyGenerator::Options options;
    options.parts = 8;
    options.products = 4;
    options.perAssembly = 4;
    options.shape = c.shape;
    options.colours = c.colours;
    ImportPtr import = Import(Generate("coloured.step", options));
    ASSERT_NE(import, nullptr);
    std::string glb;
    std::string error;
    ASSERT_THAT(import->WriteGlbBytes(&glb, 0.0, &error), Succeeded()) << error;
    const glbuses::Glb read = glbuses::Read(glb);
    const nlohmann::json& json = read.json;
    ASSERT_TRUE(read.read);
    EXPECT_EQ(read.uses.size(), 8u);
    ASSERT_EQ(json["meshes"].size(), 4u);
    EXPECT_EQ(json.contains("materials"), c.colours > 0);
    if (c.colours) {
      EXPECT_EQ(json["materials"].size(), 3u);
    }
    for (const nlohmann::json& mesh : json["meshes"]) {
      const std::string name = mesh["name"].get<std::string>();
      SCOPED_TRACE(name);
      const nlohmann::json& primitive = mesh["primitives"][0];
      const nlohmann::json& indices = json["accessors"][primitive["indices"].get<size_t>()];
      EXPECT_GE(indices["count"].get<long>(), 6);
      const nlohmann::json& positions =
          json["accessors"][primitive["attributes"]["POSITION"].get<size_t>()];
      const double height = positions["max"][2].get<double>() - positions["min"][2].get<double>();
      if (c.shape == VORStepAssemblyGenerator::kFace) {
        EXPECT_EQ(name.compare(0, 5, "Face-"), 0);
        EXPECT_NEAR(height, 0.0, 1e-6);
      } else {
        EXPECT_GT(height, 1.0);
      }
      EXPECT_EQ(primitive.contains("material"), c.colours > 0);
      if (!c.colours) continue;
      // Part N carries colour (N - 1) mod C.
      const int number = std::stoi(name.substr(name.find('-') + 1));
      double rgb[3];
      VORStepAssemblyGenerator::Colour((number - 1) % c.colours, c.colours, rgb);
      const nlohmann::json& factor = json["materials"][primitive["material"].get<size_t>()]
                                         ["pbrMetallicRoughness"]["baseColorFactor"];
      for (int k = 0; k < 3; ++k) {
        const double linear =
            rgb[k] <= 0.04045 ? rgb[k] / 12.92 : std::pow((rgb[k] + 0.055) / 1.055, 2.4);
        EXPECT_NEAR(factor[k].get<double>(), linear, 0.01) << "channel " << k;
      }
      EXPECT_EQ(factor[3].get<double>(), 1.0);
    }
  }
}

// Colours on a part's faces, as libraries of electronic parts give a pin and a body: a primitive
// a colour, each with its faces' triangles and its material, the same when the import comes
// back from the cache.
TEST_F(StepGlbTest, ColoursInsideAPartArePrimitivesOfTheirOwn) {
  VORStepAssemblyGenerator::Options options;
  options.parts = 4;
  options.products = 2;
  options.colours = 3;
  options.faceColours = true;
  const std::string path = Generate("face-colours.step", options);
  const std::string cache = steptest::TempPath("vorglb-", "cache");
  VORStepImport::Options read;
  read.useCache = 1;
  read.cacheFolder = cache.c_str();
  std::string first;
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass ? "from the cache" : "read");
    VORStepImport* made = nullptr;
    std::string error;
    ASSERT_THAT(VORStepImport::Import(path.c_str(), "G", read, &made, &error), Succeeded()) << error;
    ImportPtr import(made);
    EXPECT_EQ(import->CameFromCache(), pass);
    std::string glb;
    ASSERT_THAT(import->WriteGlbBytes(&glb, 0.0, &error), Succeeded()) << error;
    if (pass) {
      EXPECT_EQ(glb, first);
      break;
    }
    first = glb;
    const nlohmann::json json = GlbJson(glb);
    ASSERT_EQ(json["meshes"].size(), 2u);
    for (const nlohmann::json& mesh : json["meshes"]) {
      const std::string name = mesh["name"].get<std::string>();
      SCOPED_TRACE(name);
      const int number = std::stoi(name.substr(name.find('-') + 1));
      // The five faces of the part's colour first (as they come), then the top of the next one.
      ASSERT_EQ(mesh["primitives"].size(), 2u);
      const struct {
        long indices;
        int colour;
      } expected[2] = {{5 * 6, (number - 1) % 3}, {6, number % 3}};
      for (int i = 0; i < 2; ++i) {
        const nlohmann::json& primitive = mesh["primitives"][i];
        EXPECT_EQ(json["accessors"][primitive["indices"].get<size_t>()]["count"].get<long>(),
                  expected[i].indices);
        double rgb[3];
        VORStepAssemblyGenerator::Colour(expected[i].colour, 3, rgb);
        const nlohmann::json& factor = json["materials"][primitive["material"].get<size_t>()]
                                           ["pbrMetallicRoughness"]["baseColorFactor"];
        for (int k = 0; k < 3; ++k)
          EXPECT_NEAR(factor[k].get<double>(),
                      rgb[k] <= 0.04045 ? rgb[k] / 12.92 : std::pow((rgb[k] + 0.055) / 1.055, 2.4),
                      0.01)
              << "primitive " << i << " channel " << k;
      }
    }
  }
  std::system(("rm -rf '" + cache + "'").c_str());
}

// GetRows gives the whole tree up to and including maxRows rows, nothing beyond.
TEST_F(StepGlbTest, GetRowsAtTheRowLimit) {
  VORStepAssemblyGenerator::Options options;
  options.parts = 10;
  options.products = 2;
  const std::string path = Generate("rows.step", options);
  ImportPtr import = Import(path);
  ASSERT_NE(import, nullptr);
  const long rows = import->GetCounts().rows;
  ASSERT_EQ(rows, 12);  // the root, one sub-assembly, ten parts
  std::vector<VORStepImport::Row> got;
  EXPECT_THAT(import->GetRows(&got, rows), Succeeded());
  EXPECT_EQ(static_cast<long>(got.size()), rows);
  EXPECT_THAT(import->GetRows(&got, rows - 1), Failed());
  EXPECT_TRUE(got.empty());
}

// A few products that place each other many times over expand beyond what a glTF is written
// for: an error that says how far, not hours of writing.
TEST_F(StepGlbTest, AModelThatExpandsBeyondTheLimitIsRefused) {
  VORStepAssemblyGenerator::Options options;
  options.layout = VORStepAssemblyGenerator::kDiamond;
  options.levels = 21;  // 2^21 placed parts of one part, in 22 products
  const std::string path = Generate("diamond.step", options);
  ImportPtr import = Import(path);
  ASSERT_NE(import, nullptr);
  EXPECT_EQ(import->GetCounts().pickPaths, 1L << 21);
  std::string glb;
  std::string error;
  EXPECT_THAT(import->WriteGlbBytes(&glb, 0.0, &error), Failed());
  EXPECT_THAT(error, ::testing::HasSubstr("expands to 2097152 placed parts, more than the 2000000"));
  EXPECT_TRUE(glb.empty());
}

}  // namespace
