// The assembly generator's files, read back with Open CASCADE's XCAF reader: the counts it
// promises (products, components, free shapes, leaves, nesting), the names, the placements as
// written, the colours, and solids that are whole. Files stay small: these run under valgrind.

#include <gtest/gtest.h>
#include <unistd.h>

#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Quantity_Color.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <TCollection_AsciiString.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDF_Tool.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <gp.hxx>
#include <gp_Trsf.hxx>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "StepTestFiles.h"
#include "VORStepAssemblyGenerator.h"

namespace {

using Generator = VORStepAssemblyGenerator;

std::string TempPath(const std::string& name) {
  return steptest::TempPath("vorgen-", name);
}

std::string NameOf(const TDF_Label& label) {
  Handle(TDataStd_Name) name;
  if (!label.FindAttribute(TDataStd_Name::GetID(), name)) return "";
  return TCollection_AsciiString(name->Get()).ToCString();
}

std::string EntryOf(const TDF_Label& label) {
  TCollection_AsciiString entry;
  TDF_Tool::Entry(label, entry);
  return entry.ToCString();
}

// One generated file, read into an XCAF document, and what the walk from its free shapes found:
// each product once, leaves and depth counted per product (a diamond's 2^L paths are never
// expanded).
class ReadBack {
 public:
  explicit ReadBack(const std::string& path) {
    Message::DefaultMessenger()->ChangePrinters().Clear();
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", _document);
    STEPCAFControl_Reader reader;
    reader.SetNameMode(Standard_True);
    reader.SetColorMode(Standard_True);
    read = reader.ReadFile(path.c_str()) == IFSelect_RetDone && reader.Transfer(_document);
    if (!read) return;
    tool = XCAFDoc_DocumentTool::ShapeTool(_document->Main());
    colours = XCAFDoc_DocumentTool::ColorTool(_document->Main());
    tool->GetFreeShapes(free);
    for (TDF_LabelSequence::Iterator it(free); it.More(); it.Next()) Walk(it.Value());
  }
  ~ReadBack() {
    if (!_document.IsNull()) XCAFApp_Application::GetApplication()->Close(_document);
  }
  ReadBack(const ReadBack&) = delete;
  ReadBack& operator=(const ReadBack&) = delete;

  // The product of that name, or a null label.
  TDF_Label Product(const std::string& name) const {
    auto found = byName.find(name);
    return found == byName.end() ? TDF_Label() : found->second;
  }
  // The component of 'parent' of that name, or a null label.
  static TDF_Label Component(const TDF_Label& parent, const std::string& name) {
    TDF_LabelSequence components;
    XCAFDoc_ShapeTool::GetComponents(parent, components, Standard_False);
    for (TDF_LabelSequence::Iterator it(components); it.More(); it.Next())
      if (NameOf(it.Value()) == name) return it.Value();
    return TDF_Label();
  }

  bool read = false;
  Handle(XCAFDoc_ShapeTool) tool;
  Handle(XCAFDoc_ColorTool) colours;
  TDF_LabelSequence free;
  long long products = 0, partProducts = 0, components = 0;
  std::map<std::string, TDF_Label> byName;
  std::vector<std::string> duplicateNames;  // "parent/occurrence", used twice in one parent
  std::set<std::string> occurrenceNames;    // over the whole file
  std::map<std::string, long long> leaves;  // by product entry
  std::map<std::string, long long> depth;   // levels of components below a product

 private:
  void Walk(const TDF_Label& label) {
    const std::string entry = EntryOf(label);
    if (leaves.count(entry)) return;
    ++products;
    byName[NameOf(label)] = label;
    TDF_LabelSequence children;
    if (!XCAFDoc_ShapeTool::IsAssembly(label)) {
      ++partProducts;
      leaves[entry] = 1;
      depth[entry] = 0;
      return;
    }
    XCAFDoc_ShapeTool::GetComponents(label, children, Standard_False);
    components += children.Length();
    long long sum = 0, deepest = 0;
    std::set<std::string> names;
    for (TDF_LabelSequence::Iterator it(children); it.More(); it.Next()) {
      occurrenceNames.insert(NameOf(it.Value()));
      if (!names.insert(NameOf(it.Value())).second)
        duplicateNames.push_back(NameOf(label) + "/" + NameOf(it.Value()));
      TDF_Label child;
      XCAFDoc_ShapeTool::GetReferredShape(it.Value(), child);
      Walk(child);
      sum += leaves[EntryOf(child)];
      deepest = std::max(deepest, depth[EntryOf(child)] + 1);
    }
    leaves[entry] = sum;
    depth[entry] = deepest;
  }

  Handle(TDocStd_Document) _document;
};

class StepAssemblyGeneratorTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const std::string& file : _files) std::remove(file.c_str());
  }

  // Writes the file; a failure is the test's.
  std::string Write(const Generator::Options& options, const std::string& name,
                    Generator::Summary* summary = nullptr) {
    _files.push_back(TempPath(name));
    std::string error;
    Generator::Summary written;
    EXPECT_EQ(Generator(options).Write(_files.back().c_str(), &written, &error), S_OK) << error;
    if (summary) *summary = written;
    return _files.back();
  }

 private:
  std::vector<std::string> _files;
};

Generator::Options Tree(long long parts, long long products, int depth, int perAssembly) {
  Generator::Options options;
  options.parts = parts;
  options.products = products;
  options.depth = depth;
  options.perAssembly = perAssembly;
  return options;
}

Generator::Options Layout(Generator::Layout layout, long long size) {
  Generator::Options options;
  options.layout = layout;
  options.parts = size;
  options.depth = static_cast<int>(size);
  options.levels = static_cast<int>(size);
  return options;
}

// The counts are written out by hand here, apart from the generator's own Count, so that a
// mistake in both does not pass unseen.
TEST_F(StepAssemblyGeneratorTest, XcafReadsTheCountsOfEveryLayout) {
  struct Row {
    const char* name;
    Generator::Options options;
    long long products, partProducts, components, leaves, depth;
    bool namesUniqueInFile;  // not the diamond's: its levels repeat the names below
  };
  Generator::Options cylinders = Tree(7, 2, 1, 3);
  cylinders.shape = Generator::kCylinder;
  cylinders.colours = 2;
  cylinders.rotate = true;
  Generator::Options faces = Tree(7, 3, 1, 3);
  faces.shape = Generator::kFace;
  faces.colours = 2;
  faces.names = Generator::kUnicodeNames;
  Generator::Options longNames = Tree(5, 2, 2, 2);
  longNames.names = Generator::kLongNames;
  const std::vector<Row> rows = {
      // 10 parts, 2 to an assembly: 5 assemblies, then 3 grouping them, then the root.
      {"tree", Tree(10, 3, 2, 2), 1 + 3 + 5 + 3, 3, 10 + 5 + 3, 10, 3, true},
      {"flat tree", Tree(5, 5, 0, 100), 1 + 5, 5, 5, 5, 1, true},
      // Assemblies of 3, 3 and 1 parts.
      {"uneven tree, cylinders", cylinders, 1 + 3 + 2, 2, 7 + 3, 7, 2, true},
      {"faces, names beyond ASCII", faces, 1 + 3 + 3, 3, 7 + 3, 7, 2, true},
      // 5 parts, 2 to an assembly: 3 assemblies, then 2, then the root.
      {"long names", longNames, 1 + 2 + 3 + 2, 2, 5 + 3 + 2, 5, 3, true},
      {"one part to an assembly", Tree(3, 1, 2, 1), 1 + 3 + 3 + 1, 1, 3 + 3 + 3, 3, 3, true},
      {"chain", Layout(Generator::kChain, 40), 40 + 2, 1, 41, 1, 41, true},
      {"diamond", Layout(Generator::kDiamond, 6), 6 + 1, 1, 2 * 6, 64, 6, false},
      {"wide", Layout(Generator::kWide, 50), 2, 1, 50, 50, 1, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Generator::Summary summary;
    const ReadBack file(Write(row.options, "counts.step", &summary));
    ASSERT_TRUE(file.read);
    EXPECT_EQ(summary.products, row.products);
    EXPECT_EQ(summary.partProducts, row.partProducts);
    EXPECT_EQ(summary.components, row.components);
    EXPECT_EQ(summary.leaves, row.leaves);
    ASSERT_EQ(file.free.Length(), 1);
    const std::string root = EntryOf(file.free.First());
    EXPECT_EQ(NameOf(file.free.First()), "Root");
    EXPECT_EQ(file.products, row.products);
    EXPECT_EQ(file.partProducts, row.partProducts);
    EXPECT_EQ(file.components, row.components);
    EXPECT_EQ(file.leaves.at(root), row.leaves);
    EXPECT_EQ(file.depth.at(root), row.depth);
    EXPECT_TRUE(file.duplicateNames.empty()) << file.duplicateNames.front();
    if (row.namesUniqueInFile) {
      EXPECT_EQ(static_cast<long long>(file.occurrenceNames.size()), row.components);
    }
    // Every shape label of the document is one the walk reached: no stray products.
    TDF_LabelSequence shapes;
    file.tool->GetShapes(shapes);
    EXPECT_EQ(shapes.Length(), row.products);
    Generator::Summary counted;
    EXPECT_EQ(Generator(row.options).Count(&counted, nullptr), S_OK);
    EXPECT_EQ(counted.components, row.components);
    EXPECT_EQ(counted.bytes, 0);
  }
}

TEST_F(StepAssemblyGeneratorTest, NamesProductsAndOccurrences) {
  const ReadBack tree(Write(Tree(10, 3, 2, 2), "names.step"));
  ASSERT_TRUE(tree.read);
  for (const char* name : {"Root", "Asm-1-1", "Asm-1-3", "Asm-2-1", "Asm-2-5", "Box-1", "Box-3"})
    EXPECT_FALSE(tree.Product(name).IsNull()) << name;
  EXPECT_TRUE(tree.Product("Asm-2-6").IsNull());
  // Leaves 0 and 1 in the first lowest assembly; leaves 8 and 9 in the fifth: the third use of
  // product 2 and the fourth of product 0.
  EXPECT_FALSE(ReadBack::Component(tree.Product("Asm-2-1"), "Box-1.1").IsNull());
  EXPECT_FALSE(ReadBack::Component(tree.Product("Asm-2-1"), "Box-2.1").IsNull());
  EXPECT_FALSE(ReadBack::Component(tree.Product("Asm-2-5"), "Box-3.3").IsNull());
  EXPECT_FALSE(ReadBack::Component(tree.Product("Asm-2-5"), "Box-1.4").IsNull());
  EXPECT_FALSE(ReadBack::Component(tree.Product("Root"), "Asm-1-3.1").IsNull());

  // One product used many times in one parent: the ordinal tells the uses apart.
  const ReadBack wide(Write(Layout(Generator::kWide, 12), "wide.step"));
  ASSERT_TRUE(wide.read);
  EXPECT_FALSE(ReadBack::Component(wide.Product("Root"), "Box-1.12").IsNull());
  const ReadBack diamond(Write(Layout(Generator::kDiamond, 3), "diamond.step"));
  ASSERT_TRUE(diamond.read);
  EXPECT_FALSE(ReadBack::Component(diamond.Product("Asm-2-1"), "Box-1.2").IsNull());
}

// Names beyond ASCII and names of 5000 characters, as XCAF decodes them; the file itself is
// ASCII, in STEP's escapes.
TEST_F(StepAssemblyGeneratorTest, NamesOfEveryKindReadBackWhole) {
  // 6 leaves of 5 products, 2 to an assembly: 3 lowest assemblies, 2 above them, the root.
  Generator::Options options = Tree(6, 5, 2, 2);
  options.names = Generator::kUnicodeNames;
  const std::string path = Write(options, "unicode.step");
  const ReadBack file(path);
  ASSERT_TRUE(file.read);
  const std::string traeger = "Tr\xC3\xA4ger-",
                    assembly = "\xD0\xA1\xD0\xB1\xD0\xBE\xD1\x80\xD0\xBA\xD0\xB0-";
  const std::vector<std::string> parts = {traeger + "1", "\xD0\x91\xD0\xBE\xD0\xBB\xD1\x82-2",
                                          "\xE9\x83\xA8\xE5\x93\x81-3", "Nut\xF0\x9F\x94\xA9-4",
                                          traeger + "5"};
  for (size_t p = 0; p < parts.size(); ++p) {
    SCOPED_TRACE(parts[p]);
    EXPECT_FALSE(file.Product(parts[p]).IsNull());
    EXPECT_EQ(Generator(options).PartName(static_cast<long long>(p)), parts[p]);
  }
  for (const std::string& name : {assembly + "1-2", assembly + "2-3", std::string("Root")})
    EXPECT_FALSE(file.Product(name).IsNull()) << name;
  EXPECT_EQ(Generator(options).AssemblyName(2, 2), assembly + "2-3");
  EXPECT_EQ(file.products, 11);
  // Leaf 5 is the second use of product 0, in the third lowest assembly.
  EXPECT_FALSE(ReadBack::Component(file.Product(assembly + "2-3"), traeger + "1.2").IsNull());
  EXPECT_FALSE(ReadBack::Component(file.Product("Root"), assembly + "1-2.1").IsNull());
  const std::string text = steptest::ReadText(path);
  for (unsigned char c : text) ASSERT_LT(c, 0x80);
  EXPECT_NE(text.find("'Tr\\X2\\00E4\\X0\\ger-1'"), std::string::npos);
  EXPECT_NE(text.find("'Nut\\X4\\0001F529\\X0\\-4'"), std::string::npos);

  // Each long name is the short one, '-', then letters and digits round and round, to 5000
  // characters (not bytes).
  auto lengthened = [](std::string name) {
    const std::string fill = "abcdefghijklmnopqrstuvwxyz0123456789";
    name += '-';
    size_t characters = 0;
    for (unsigned char c : name) characters += (c & 0xC0) != 0x80;
    for (size_t i = 0; characters < 5000; ++i, ++characters) name += fill[i % fill.size()];
    return name;
  };
  struct Long {
    Generator::Names names;
    std::string part1, part5, lowest1, lowest3;  // short names
  };
  const std::vector<Long> longs = {
      {Generator::kLongNames, "Box-1", "Box-5", "Asm-2-1", "Asm-2-3"},
      {Generator::kLongUnicodeNames, traeger + "1", traeger + "5", assembly + "2-1",
       assembly + "2-3"},
  };
  for (const Long& row : longs) {
    SCOPED_TRACE(row.part1);
    options.names = row.names;
    const std::string longPath = Write(options, "long.step");
    const ReadBack longFile(longPath);
    ASSERT_TRUE(longFile.read);
    // Broken into short lines, as writers do: Open CASCADE's reader takes time in the square of
    // the length of a string written on one line.
    std::istringstream lines(steptest::ReadText(longPath));
    for (std::string line; std::getline(lines, line);) ASSERT_LT(line.size(), 256u) << line;
    for (const std::string& name : {row.part1, row.part5, row.lowest1, row.lowest3})
      EXPECT_FALSE(longFile.Product(lengthened(name)).IsNull()) << name;
    EXPECT_FALSE(longFile.Product("Root").IsNull());
    EXPECT_FALSE(
        ReadBack::Component(longFile.Product(lengthened(row.lowest3)), lengthened(row.part1) + ".2")
            .IsNull());
    EXPECT_EQ(Generator(options).PartName(4), lengthened(row.part5));
    EXPECT_EQ(longFile.products, 11);
    EXPECT_EQ(static_cast<long long>(longFile.byName.size()), longFile.products);
    EXPECT_EQ(static_cast<long long>(longFile.occurrenceNames.size()), longFile.components);
  }
}

// The placements as the header describes them, built here with Open CASCADE's own rotations.
TEST_F(StepAssemblyGeneratorTest, RotatedPlacementsComeBackAsWritten) {
  Generator::Options options = Tree(6, 2, 1, 3);
  options.rotate = true;
  const ReadBack file(Write(options, "rotated.step"));
  ASSERT_TRUE(file.read);
  struct Row {
    const char* parent;
    const char* occurrence;
    int child;     // T, the child's index in its parent
    double pitch;  // a part's 30 mm; an assembly of 3 parts spans 2 columns of them
    int columns;
  };
  const std::vector<Row> rows = {
      {"Asm-1-1", "Box-1.1", 0, 30, 2}, {"Asm-1-1", "Box-2.1", 1, 30, 2},
      {"Asm-1-1", "Box-1.2", 2, 30, 2}, {"Asm-1-2", "Box-2.2", 0, 30, 2},
      {"Root", "Asm-1-2.1", 1, 60, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.parent) + "/" + row.occurrence);
    const TDF_Label component = ReadBack::Component(file.Product(row.parent), row.occurrence);
    ASSERT_FALSE(component.IsNull());
    gp_Trsf aboutZ, aboutX, move;
    aboutZ.SetRotation(gp::OZ(), M_PI / 6 * (row.child % 12));
    aboutX.SetRotation(gp::OX(), M_PI / 12 * (row.child % 3));
    move.SetTranslation(
        gp_Vec((row.child % row.columns) * row.pitch, (row.child / row.columns) * row.pitch, 0));
    const gp_Trsf expected = move * aboutZ * aboutX;
    const gp_Trsf actual = XCAFDoc_ShapeTool::GetLocation(component).Transformation();
    for (int r = 1; r <= 3; ++r)
      for (int c = 1; c <= 4; ++c)
        EXPECT_NEAR(actual.Value(r, c), expected.Value(r, c), 1e-9) << "row " << r << " col " << c;
  }
  // Child 1 is truly turned, not only moved: its x axis went 30 degrees towards y.
  const gp_Trsf turned =
      XCAFDoc_ShapeTool::GetLocation(ReadBack::Component(file.Product("Asm-1-1"), "Box-2.1"))
          .Transformation();
  EXPECT_NEAR(turned.Value(2, 1), 0.5, 1e-9);
}

TEST_F(StepAssemblyGeneratorTest, ProductsCarryTheirColour) {
  for (const Generator::Shape shape : {Generator::kBox, Generator::kFace}) {
    const std::string prefix = shape == Generator::kBox ? "Box-" : "Face-";
    SCOPED_TRACE(prefix);
    Generator::Options options = Tree(8, 4, 1, 4);
    options.colours = 3;
    options.shape = shape;
    const ReadBack file(Write(options, "colours.step"));
    ASSERT_TRUE(file.read);
    // Products 1..4 take colours 0, 1, 2, 0 of 3.
    const std::vector<std::pair<int, int>> rows = {{1, 0}, {2, 1}, {3, 2}, {4, 0}};
    for (const auto& row : rows) {
      SCOPED_TRACE(row.first);
      Quantity_Color colour;
      const TDF_Label product = file.Product(prefix + std::to_string(row.first));
      ASSERT_TRUE(file.colours->GetColor(product, XCAFDoc_ColorSurf, colour));
      double expected[3];
      Generator::Colour(row.second, 3, expected);
      Standard_Real r = 0, g = 0, b = 0;
      colour.Values(r, g, b, Quantity_TOC_sRGB);  // as the file carries it
      EXPECT_NEAR(r, expected[0], 1e-3);
      EXPECT_NEAR(g, expected[1], 1e-3);
      EXPECT_NEAR(b, expected[2], 1e-3);
    }
    Quantity_Color none;
    EXPECT_FALSE(file.colours->GetColor(file.Product("Asm-1-1"), XCAFDoc_ColorSurf, none));
  }
  Quantity_Color none;
  const ReadBack plain(Write(Tree(4, 2, 1, 4), "plain.step"));
  ASSERT_TRUE(plain.read);
  EXPECT_FALSE(plain.colours->GetColor(plain.Product("Box-1"), XCAFDoc_ColorSurf, none));
}

// Whole solids of the right volume. (The reader mends a loop that runs the wrong way round, so
// the loops' sense is not something a read-back can check.)
TEST_F(StepAssemblyGeneratorTest, ShapesAreValidSolids) {
  struct Row {
    const char* product;
    Generator::Shape shape;
    double volume;
  };
  const std::vector<Row> rows = {
      {"Box-1", Generator::kBox, 10 * 10 * 6},
      {"Box-2", Generator::kBox, 12 * 10 * 10},
      {"Cyl-1", Generator::kCylinder, M_PI * 4 * 4 * 8},
      {"Cyl-2", Generator::kCylinder, M_PI * 5 * 5 * 10},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.product);
    Generator::Options options = Tree(2, 2, 0, 2);
    options.shape = row.shape;
    const ReadBack file(Write(options, "solids.step"));
    ASSERT_TRUE(file.read);
    const TopoDS_Shape shape = XCAFDoc_ShapeTool::GetShape(file.Product(row.product));
    ASSERT_FALSE(shape.IsNull());
    EXPECT_EQ(shape.ShapeType(), TopAbs_SOLID);
    EXPECT_TRUE(BRepCheck_Analyzer(shape).IsValid());
    GProp_GProps properties;
    BRepGProp::VolumeProperties(shape, properties);
    EXPECT_NEAR(properties.Mass(), row.volume, row.volume * 1e-6);
  }
}

// A face part is one planar rectangle facing +z, of the box's base: an open shell, no volume.
TEST_F(StepAssemblyGeneratorTest, FacesAreOneRectangleEach) {
  Generator::Options options = Tree(7, 7, 0, 7);
  options.shape = Generator::kFace;
  const ReadBack file(Write(options, "faces.step"));
  ASSERT_TRUE(file.read);
  struct Row {
    const char* product;
    double dx, dy;
  };
  const std::vector<Row> rows = {{"Face-1", 10, 10}, {"Face-2", 12, 10}, {"Face-7", 12, 12}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.product);
    const TopoDS_Shape shape = XCAFDoc_ShapeTool::GetShape(file.Product(row.product));
    ASSERT_FALSE(shape.IsNull());
    EXPECT_TRUE(BRepCheck_Analyzer(shape).IsValid());
    int faces = 0;
    for (TopExp_Explorer face(shape, TopAbs_FACE); face.More(); face.Next()) {
      ++faces;
      const TopoDS_Face& found = TopoDS::Face(face.Current());
      BRepAdaptor_Surface surface(found);
      ASSERT_EQ(surface.GetType(), GeomAbs_Plane);
      gp_Dir normal = surface.Plane().Axis().Direction();
      if (found.Orientation() == TopAbs_REVERSED) normal.Reverse();
      EXPECT_NEAR(normal.Z(), 1.0, 1e-9);
    }
    EXPECT_EQ(faces, 1);
    EXPECT_FALSE(TopExp_Explorer(shape, TopAbs_SOLID).More());
    GProp_GProps properties;
    BRepGProp::SurfaceProperties(shape, properties);
    EXPECT_NEAR(properties.Mass(), row.dx * row.dy, 1e-6);
    Bnd_Box box;
    BRepBndLib::Add(shape, box);
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    EXPECT_NEAR(x1 - x0, row.dx, 1e-3);
    EXPECT_NEAR(y1 - y0, row.dy, 1e-3);
    EXPECT_NEAR(z1 - z0, 0.0, 1e-3);
  }
}

TEST_F(StepAssemblyGeneratorTest, SameOptionsWriteTheSameBytes) {
  Generator::Options options = Tree(20, 3, 2, 4);
  options.rotate = true;
  options.colours = 2;
  Generator::Summary first;
  const std::string a = Write(options, "same-a.step", &first);
  const std::string b = Write(options, "same-b.step");
  const std::string written = steptest::ReadText(a);
  EXPECT_EQ(written, steptest::ReadText(b));
  EXPECT_EQ(first.bytes, static_cast<long long>(written.size()));
}

TEST_F(StepAssemblyGeneratorTest, RefusesWhatItCannotWrite) {
  Generator::Options noLevels = Layout(Generator::kDiamond, 0);
  Generator::Options tooDeep = Layout(Generator::kDiamond, 63);
  Generator::Options noChain = Layout(Generator::kChain, 0);
  Generator::Options negative = Tree(10, 2, 1, 10);
  negative.colours = -1;
  Generator::Options noShape = Tree(10, 2, 1, 10);
  noShape.shape = static_cast<Generator::Shape>(Generator::kFace + 1);
  Generator::Options noNames = Tree(10, 2, 1, 10);
  noNames.names = static_cast<Generator::Names>(Generator::kLongUnicodeNames + 1);
  struct Row {
    const char* name;
    Generator::Options options;
    const char* error;
  };
  const std::vector<Row> rows = {
      {"no parts", Tree(0, 1, 1, 10), "parts must be from 1"},
      {"more products than parts", Tree(3, 4, 1, 10), "products must be from 1 to the number"},
      {"no products", Tree(3, 0, 1, 10), "products must be from 1 to the number"},
      {"negative depth", Tree(3, 1, -1, 10), "depth must be from 0"},
      {"empty assemblies", Tree(3, 1, 1, 0), "parts to an assembly must be 1 or more"},
      {"diamond of nothing", noLevels, "diamond levels must be from 1 to 62"},
      {"diamond beyond a long long", tooDeep, "diamond levels must be from 1 to 62"},
      {"chain of nothing", noChain, "a chain needs a depth of 1 or more"},
      {"negative colours", negative, "colours must be from 0"},
      {"no such shape", noShape, "no such layout, shape or names"},
      {"no such names", noNames, "no such layout, shape or names"},
  };
  const std::string path = TempPath("refused.step");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string error;
    EXPECT_EQ(Generator(row.options).Check(&error), E_FAIL);
    EXPECT_NE(error.find(row.error), std::string::npos) << error;
    error.clear();
    EXPECT_EQ(Generator(row.options).Write(path.c_str(), nullptr, &error), E_FAIL);
    EXPECT_NE(error.find(row.error), std::string::npos) << error;
    EXPECT_FALSE(std::ifstream(path).good()) << "a file was left behind";
  }
  std::string error;
  const std::string missing = TempPath("no-such-folder") + "/out.step";
  EXPECT_EQ(Generator(Tree(2, 1, 1, 2)).Write(missing.c_str(), nullptr, &error), E_FAIL);
  EXPECT_NE(error.find(missing), std::string::npos) << error;
  EXPECT_EQ(Generator(Tree(2, 1, 1, 2)).Write("", nullptr, &error), E_FAIL);
  EXPECT_EQ(Generator(Tree(2, 1, 1, 2)).Write(nullptr, nullptr, nullptr), E_FAIL);
}

}  // namespace
