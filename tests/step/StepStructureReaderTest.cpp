// The structure reader (the file's own assembly entities, each part transferred once) against the
// importer's XCAF way with the same file (VORStepXcafStructure, what a file left to XCAF is read
// with): files written with Open CASCADE's writer, edited to hold what writers do otherwise, and
// Debian's real files. Each file reads either the same tables, or not at all (NotHandled): never
// other ones.

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define VOR_HAVE_VALGRIND_H 1
#endif
#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <BRepBndLib.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <Bnd_Box.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <NCollection_DataMap.hxx>
#include <Quantity_ColorRGBA.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <STEPControl_Reader.hxx>
#include <StepData_StepModel.hxx>
#include <StepRepr_NextAssemblyUsageOccurrence.hxx>
#include <TCollection_AsciiString.hxx>
#include <TCollection_HAsciiString.hxx>
#include <TDF_Label.hxx>
#include <TDF_LabelMapHasher.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <cctype>
#include <random>
#include <gp_Ax1.hxx>
#include <gp_Trsf.hxx>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "StepTestFiles.h"
#include "VORStepAssemblyGenerator.h"
#include "VORStepAssemblyWriter.h"
#include "VORStepProductTables.h"
#include "VORStepProgress.h"
#include "VORStepFailureText.h"
#include "VORStepIndexedReader.h"
#include "VORStepStructureReader.h"
#include "VORStepXcafStructure.h"

namespace {

// RUNNING_ON_VALGRIND is 0 in a native run and above 0 under valgrind. Built without the header,
// the answer is false even under valgrind, and the test of the real files then takes its long way
// through both folders.
bool RunningUnderValgrind() {
#if defined(VOR_HAVE_VALGRIND_H)
  return RUNNING_ON_VALGRIND != 0;
#else
  return false;
#endif
}

using steptest::ReadText;
using steptest::WriteText;

// The prefix differs from the "vorstep-" of the importer's tests, which use some of the same
// names, such as progress.step.
std::string TempPath(const std::string& name) {
  return steptest::TempPath("vorstructure-", name);
}

// The text with entities added at the end of its data section.
std::string WithEntities(std::string text, const std::string& entities) {
  // A STEP file closes its header with ENDSEC; too, so the search runs from the end: the last one
  // closes the data section. The entities go directly before it and need their own line ends. A
  // text without ENDSEC; comes back unchanged.
  const size_t end = text.rfind("ENDSEC;");
  if (end != std::string::npos) text.insert(end, entities);
  return text;
}

// The arguments of the first entity of a type, as written: "#12 = TYPE('a',#3,$)" gives
// {"#12", "'a'", "#3", "$"}.
std::vector<std::string> FirstEntity(const std::string& text, const std::string& type) {
  // The blanks around "=" are those of Open CASCADE's writer; the generator's compact files have
  // none and need IdsOf. With " = " before the type and "(" after it, a longer type name that
  // contains this one does not match.
  const size_t at = text.find(" = " + type + "(");
  if (at == std::string::npos) return {};
  // The identifier runs from the nearest '#' before the match up to the blank, "#12" in the
  // example.
  std::vector<std::string> fields = {text.substr(text.rfind('#', at), at - text.rfind('#', at))};
  // The 4 is for " = " and "(", so open is the first character of the arguments. The list is cut
  // at each comma up to the first ");", without regard to quotes or brackets: it suits flat
  // entities such as a usage, not ones with nested lists or commas in names.
  const size_t open = at + type.size() + 4;
  std::stringstream list(text.substr(open, text.find(");", open) - open));
  for (std::string field; std::getline(list, field, ',');) fields.push_back(field);
  return fields;
}

// The identifiers of the entities of a type in the generator's compact form ("#12=TYPE("), in
// the file's order.
std::vector<std::string> IdsOf(const std::string& text, const std::string& type) {
  // The type may be the start of a complex entity: "( GEOMETRIC_REPRESENTATION_CONTEXT" looks for
  // "=( GEOMETRIC_REPRESENTATION_CONTEXT(".
  std::vector<std::string> ids;
  const std::string head = "=" + type + "(";
  for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
    const size_t start = text.rfind('#', at);
    // The '#' must start a line, as a definition does. A match whose nearest '#' is a reference in
    // the middle of a line is passed over.
    if (start != std::string::npos && (start == 0 || text[start - 1] == '\n'))
      ids.push_back(text.substr(start, at - start));
  }
  return ids;
}

// The text with the entity 'id' given another definition ("TYPE(...)").
std::string Redefined(std::string text, const std::string& id, const std::string& definition) {
  // The line break before the identifier and the "=" after it pick out the definition: "#12"
  // matches neither "#112=" nor "#123=" nor a reference to #12. An identifier that is not found
  // fails the test and leaves the text as it was.
  const size_t at = text.find("\n" + id + "=");
  EXPECT_NE(at, std::string::npos) << id;
  if (at == std::string::npos) return text;
  // Skips the line break, the identifier and the "=": for "#12" that is 3 + 2 = 5 characters. The
  // old definition ends before its ";", which stays, so the new one is given without a semicolon.
  const size_t start = at + id.size() + 2;
  text.replace(start, text.find(";\n", start) - start, definition);
  return text;
}

// The products, occurrences and roots of a file, and each product's shape: what a reader gives.
struct Structure {
  VORStepProductTables tables;
  std::vector<TopoDS_Shape> shapes;
  std::vector<uint32_t> inside;  // the colours inside the parts (faces', solids'), sorted
};

std::vector<uint32_t> SortedColours(const VORStepShapeColours& colours) {
  std::vector<uint32_t> sorted;
  for (const auto& colour : colours) sorted.push_back(colour.second);
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

// Open CASCADE's default messenger is shared by the whole process, so its printers stay cleared
// for the tests that follow as well.
void QuietOpenCascade() {
  Message::DefaultMessenger()->ChangePrinters().Clear();
}

// The reader with the importer's settings.
void SetImporterModes(STEPCAFControl_Reader* reader) {
  // Names and colours are on because the tables compared hold labels and colours. The other modes
  // are off, as nothing here looks at layers, properties, tolerances, materials or views.
  reader->SetNameMode(Standard_True);
  reader->SetColorMode(Standard_True);
  reader->SetLayerMode(Standard_False);
  reader->SetPropsMode(Standard_False);
  reader->SetGDTMode(Standard_False);
  reader->SetMatMode(Standard_False);
  reader->SetViewMode(Standard_False);
}

// XCAF's transfer of a reader that has read the file, walked from the free shapes.
bool TransferWithXcaf(STEPCAFControl_Reader* reader, Structure* out) {
  Handle(XCAFApp_Application) application = XCAFApp_Application::GetApplication();
  Handle(TDocStd_Document) document;
  application->NewDocument("MDTV-XCAF", document);
  // The importer's own way with a file it leaves to XCAF: the reference.
  std::unordered_set<std::string> namelessIds;
  std::string loop;
  std::string error;
  VORStepShapeColours inside;
  const bool transferred =
      VORStepXcafStructure::ScanUsages(reader->ChangeReader().StepModel(), &namelessIds, &loop) &&
      reader->Transfer(document) &&
      VORStepXcafStructure::Walk(document, namelessIds, &out->tables, &out->shapes, &error,
                                 &inside);
  out->inside = SortedColours(inside);
  application->Close(document);
  return transferred;
}

// A reader of its own for each call, so nothing from an earlier transfer can colour the reference.
// False means that the file could not be read or that a step of the transfer failed.
bool ReadWithXcaf(const std::string& path, Structure* out) {
  STEPCAFControl_Reader reader;
  SetImporterModes(&reader);
  return reader.ReadFile(path.c_str()) == IFSelect_RetDone && TransferWithXcaf(&reader, out);
}

// The result starts as Failed, so a read that never got as far as the structure reader cannot pass
// for a good one. The error also carries the reason when the result is NotHandled.
struct StructureRead {
  VORStepStructureReader::Result result = VORStepStructureReader::Failed;
  Structure structure;
  std::string error;
};

// The reader must have read its file already. It is taken by reference so that a test can go on to
// use the same reader for XCAF's transfer.
StructureRead ReadStructureOf(STEPControl_Reader& reader, VORStepProgress* progress = nullptr) {
  StructureRead read;
  read.result = VORStepStructureReader::ReadStructure(
      reader, &read.structure.tables, &read.structure.shapes, &read.error, progress);
  return read;
}

// A file that Open CASCADE cannot read gives the default StructureRead: Failed, with an empty
// error.
StructureRead ReadStructureOf(const std::string& path) {
  STEPControl_Reader reader;
  if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) return StructureRead();
  return ReadStructureOf(reader);
}

// The file read by the indexed reader (the file's own bytes, each part's closure transferred):
// Read or NotHandled, with the colours inside its parts.
StructureRead ReadIndexed(const std::string& path, int processes = 1) {
  StructureRead read;
  VORStepShapeColours inside;
  read.result = VORStepIndexedReader::ReadFile(path, &read.structure.tables,
                                               &read.structure.shapes, &inside, &read.error,
                                               nullptr, processes) == VORStepIndexedReader::Read
                    ? VORStepStructureReader::Read
                    : VORStepStructureReader::NotHandled;
  read.structure.inside = SortedColours(inside);
  return read;
}

// The indexed map holds each sub-shape once, however many others share it: a box counts 8 vertices
// and 6 faces, although every vertex belongs to three faces. A null shape counts 0.
int CountOf(const TopoDS_Shape& shape, TopAbs_ShapeEnum type) {
  TopTools_IndexedMapOfShape map;
  if (!shape.IsNull()) TopExp::MapShapes(shape, type, map);
  return map.Extent();
}

// Always eight digits, so that a failed comparison prints the channels in their places:
// 0x0000ffff, opaque blue, reads "0000ffff". Eight digits and the terminator fit the 12
// characters.
std::string Hex(uint32_t value) {
  char text[12];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

// The products (labels, kinds, geometry, colours), occurrences (labels, places, matrices) and
// roots.
void ExpectSameStructure(const Structure& read, const Structure& xcaf) {
  // These two sizes must hold before the loop, which indexes both product tables and both shape
  // lists with the same p. A failed ASSERT leaves only this function; the calling test goes on.
  ASSERT_EQ(read.tables.products.size(), xcaf.tables.products.size());
  ASSERT_EQ(read.shapes.size(), read.tables.products.size());
  for (size_t p = 0; p < xcaf.tables.products.size(); ++p) {
    SCOPED_TRACE("product " + std::to_string(p) + " " + xcaf.tables.products[p].label);
    const VORStepProductTables::Product& mine = read.tables.products[p];
    const VORStepProductTables::Product& theirs = xcaf.tables.products[p];
    EXPECT_EQ(mine.label, theirs.label);
    EXPECT_EQ(mine.assembly, theirs.assembly);
    EXPECT_EQ(mine.occurrences, theirs.occurrences);
    // Exact, unlike ExpectColourNear: both ways start from the same file, so they must arrive at
    // the same packed value, with 0 for a product without colour.
    EXPECT_EQ(Hex(mine.colour), Hex(theirs.colour));
    EXPECT_EQ(read.shapes[p].IsNull(), xcaf.shapes[p].IsNull());
    EXPECT_EQ(CountOf(read.shapes[p], TopAbs_VERTEX), CountOf(xcaf.shapes[p], TopAbs_VERTEX));
    EXPECT_EQ(CountOf(read.shapes[p], TopAbs_FACE), CountOf(xcaf.shapes[p], TopAbs_FACE));
    // A null shape has no box to compare. If only one of the two is null, the IsNull comparison
    // above has already failed.
    if (read.shapes[p].IsNull() || xcaf.shapes[p].IsNull()) continue;
    // The same units: the same box, to the reader's precision.
    Bnd_Box mineBox, theirBox;
    // Vertex and face counts do not change with scale, so a part read in inches instead of
    // millimetres would pass them; its box would be 25.4 times too large or too small.
    BRepBndLib::Add(read.shapes[p], mineBox);
    BRepBndLib::Add(xcaf.shapes[p], theirBox);
    EXPECT_NEAR(mineBox.CornerMin().Distance(theirBox.CornerMin()), 0.0, 1e-6);
    EXPECT_NEAR(mineBox.CornerMax().Distance(theirBox.CornerMax()), 0.0, 1e-6);
  }
  ASSERT_EQ(read.tables.occurrences.size(), xcaf.tables.occurrences.size());
  for (size_t o = 0; o < xcaf.tables.occurrences.size(); ++o) {
    SCOPED_TRACE("occurrence " + std::to_string(o) + " " + xcaf.tables.occurrences[o].label);
    const VORStepProductTables::Occurrence& mine = read.tables.occurrences[o];
    const VORStepProductTables::Occurrence& theirs = xcaf.tables.occurrences[o];
    // Siblings may share a label, so occurrences are compared by position in the table: the order
    // has to agree, not only the set. The parent and product values are comparable because the
    // product tables were matched entry by entry above.
    EXPECT_EQ(mine.label, theirs.label);
    EXPECT_EQ(mine.parent, theirs.parent);
    EXPECT_EQ(mine.product, theirs.product);
    // Twelve values, three rows of four: the rotation in the first three columns, the translation
    // at 3, 7 and 11. The tolerance leaves room for rounding where the two ways multiply in a
    // different order.
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(mine.matrix[i], theirs.matrix[i], 1e-9) << "at " << i;
  }
  EXPECT_EQ(read.tables.roots, xcaf.tables.roots);
}

// A product structure with any placement (the project's writer places by offsets only): boxes
// as parts, written with Open CASCADE's writer.
class PlacingWriter {
 public:
  // The index returned is the handle that Place takes. The three sizes are the edges of a box with
  // one corner at the origin.
  int AddPart(const char* name, double dx, double dy, double dz) {
    _products.push_back({name, false, dx, dy, dz, {}});
    return static_cast<int>(_products.size()) - 1;
  }
  int AddAssembly(const char* name) {
    _products.push_back({name, true, 0, 0, 0, {}});
    return static_cast<int>(_products.size()) - 1;
  }
  // Both numbers must come from AddPart or AddAssembly, as they are not checked here. Products may
  // be added in any order, but placements must not form a loop, because Write goes down through
  // them recursively.
  void Place(int assembly, int product, const char* name, const gp_Trsf& placement) {
    _products[assembly].placements.push_back({product, name, placement});
  }
  bool Write(const std::string& path) const {
    Handle(XCAFApp_Application) application = XCAFApp_Application::GetApplication();
    Handle(TDocStd_Document) document;
    application->NewDocument("MDTV-XCAF", document);
    Handle(XCAFDoc_ShapeTool) tool = XCAFDoc_DocumentTool::ShapeTool(document->Main());
    std::vector<TDF_Label> labels(_products.size());
    // Builds a product after everything placed in it, since AddComponent needs the label of the
    // child.
    std::function<void(size_t)> build = [&](size_t index) {
      // A product already built keeps its label, so one used in several places is a single product
      // with several occurrences, not a copy for each place.
      if (!labels[index].IsNull()) return;
      const Product& product = _products[index];
      for (const Placement& placement : product.placements) build(placement.product);
      // NewShape gives an empty assembly to add components to. For a box, Standard_False tells
      // AddShape not to make an assembly of it.
      labels[index] =
          product.assembly
              ? tool->NewShape()
              : tool->AddShape(BRepPrimAPI_MakeBox(product.dx, product.dy, product.dz).Shape(),
                               Standard_False);
      for (const Placement& placement : product.placements) {
        const TDF_Label component = tool->AddComponent(labels[index], labels[placement.product],
                                                       TopLoc_Location(placement.placement));
        // The name on the component is the occurrence's; the product's own name goes on its own
        // label below. Standard_True has the bytes decoded as UTF-8.
        TDataStd_Name::Set(component, TCollection_ExtendedString(placement.name, Standard_True));
      }
      TDataStd_Name::Set(labels[index], TCollection_ExtendedString(product.name, Standard_True));
    };
    for (size_t i = 0; i < _products.size(); ++i) build(i);
    // Components added to an assembly do not refresh its compound shape by themselves. This does
    // it once for all assemblies, before the writer reads the document.
    tool->UpdateAssemblies();
    STEPCAFControl_Writer writer;
    const bool written = writer.Transfer(document, STEPControl_AsIs) &&
                         writer.Write(path.c_str()) == IFSelect_RetDone;
    application->Close(document);
    return written;
  }

 private:
  struct Placement {
    int product;
    // Only the pointer is kept, here and in Product, so a name must live until Write is done. The
    // tests pass string literals.
    const char* name;
    gp_Trsf placement;
  };
  struct Product {
    const char* name;
    bool assembly;
    double dx, dy, dz;
    std::vector<Placement> placements;
  };
  std::vector<Product> _products;
};

// The product applies its right factor first: turn, then move. The origin turned about z and moved
// by (-4, 0, 12.5) lands exactly there; in the other order the offset would be turned as well.
gp_Trsf Rotation(const gp_Ax1& axis, double angle, const gp_Vec& then) {
  gp_Trsf rotation, translation;
  rotation.SetRotation(axis, angle);
  translation.SetTranslation(then);
  return translation * rotation;
}

class StepStructureReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { QuietOpenCascade(); }
  void TearDown() override {
    for (const std::string& file : files_) std::remove(file.c_str());
  }
  std::string File(const std::string& name) {
    files_.push_back(TempPath(name));
    return files_.back();
  }

  // The file read both ways: the structure reader's tables must equal XCAF's, and the indexed
  // reader's too, unless it leaves the file to them (which 'indexed' says it must not).
  void ExpectReadAsXcaf(const std::string& path, bool indexed = false) {
    Structure xcaf;
    ASSERT_TRUE(ReadWithXcaf(path, &xcaf)) << path;
    const StructureRead read = ReadStructureOf(path);
    ASSERT_EQ(read.result, VORStepStructureReader::Read) << read.error;
    ExpectSameStructure(read.structure, xcaf);
    ExpectIndexedAsXcaf(path, xcaf, indexed);
  }
  // In this process, and in three processes forked to transfer the parts (not under valgrind,
  // which would check each forked process's memory as it ends).
  void ExpectIndexedAsXcaf(const std::string& path, const Structure& xcaf, bool indexed) {
    for (int processes : {1, 3}) {
      if (processes > 1 && RunningUnderValgrind()) break;
      SCOPED_TRACE("the indexed reader, processes: " + std::to_string(processes));
      const StructureRead fast = ReadIndexed(path, processes);
      if (indexed) {
        EXPECT_EQ(fast.result, VORStepStructureReader::Read) << fast.error;
      }
      if (fast.result == VORStepStructureReader::Read) {
        ExpectSameStructure(fast.structure, xcaf);
        EXPECT_EQ(fast.structure.inside, xcaf.inside);
        indexedReads_ += processes == 1;
      } else {
        EXPECT_FALSE(fast.error.empty());
      }
    }
  }
  int indexedReads_ = 0;

  std::string Written(const VORStepAssemblyWriter& writer, const std::string& name) {
    const std::string path = File(name);
    std::string error;
    // Asks for S_OK itself, so another success code would fail too. It is an EXPECT because
    // gtest's ASSERT macros cannot be used in a function that returns a value.
    EXPECT_THAT(writer.Write(path.c_str(), &error), ::testing::Eq(S_OK)) << error;
    return path;
  }

 private:
  std::vector<std::string> files_;
};

// The project's writer's structures, each read as XCAF reads it.
TEST_F(StepStructureReaderTest, GeneratedAssembliesReadAsXcaf) {
  struct Case {
    const char* what;
    std::function<void(VORStepAssemblyWriter&)> build;
  };
  const std::vector<Case> cases = {
      {"nested, a part used many times, names that repeat",
       [](VORStepAssemblyWriter& w) {
         const int bolt = w.AddPart("Bolt", 1, 1, 10);
         const int otherBolt = w.AddPart("Bolt", 2, 2, 20);
         const int plate = w.AddPart("Plate", 100, 50, 2);
         const int sub = w.AddAssembly("Sub");
         const int root = w.AddAssembly("Assembly");
         for (int i = 0; i < 40; ++i) w.AddOccurrence(sub, bolt, "Bolt-1", 10.0 * i, 0, 0);
         w.AddOccurrence(root, sub, "Sub-1", 0, 0, 0);
         w.AddOccurrence(root, plate, "Plate", 0, 0, -2);
         w.AddOccurrence(root, sub, "Sub-1", 0, 100, 0);
         w.AddOccurrence(root, otherBolt, "Bolt-1", 50, 50, 0);
       }},
      {"unnamed occurrences and products, an empty name",
       [](VORStepAssemblyWriter& w) {
         const int anonymous = w.AddPart(nullptr, 1, 1, 1);
         const int blank = w.AddPart("", 2, 1, 1);
         const int root = w.AddAssembly(nullptr);
         w.AddOccurrence(root, anonymous, nullptr, 0, 0, 0);
         w.AddOccurrence(root, anonymous, nullptr, 5, 0, 0);
         w.AddOccurrence(root, blank, "", 0, 5, 0);
         w.AddOccurrence(root, blank, "Named", 0, 9, 0);
       }},
      {"empty assemblies, at the root and placed",
       [](VORStepAssemblyWriter& w) {
         const int root = w.AddAssembly("Root");
         const int empty = w.AddAssembly("Empty");
         const int part = w.AddPart("Part", 1, 1, 1);
         w.AddOccurrence(root, empty, "Empty-1", 0, 0, 0);
         w.AddOccurrence(root, empty, "Empty-2", 1, 0, 0);
         w.AddOccurrence(root, part, "Part-1", 0, 0, 0);
         w.AddAssembly("Lonely");
       }},
      {"a part alone", [](VORStepAssemblyWriter& w) { w.AddPart("Single", 3, 4, 5); }},
      {"roots in the file's order, sharing products",
       [](VORStepAssemblyWriter& w) {
         const int part = w.AddPart("Shared", 1, 2, 3);
         const int first = w.AddAssembly("First");
         const int second = w.AddAssembly("Second");
         const int deep = w.AddAssembly("Deep");
         w.AddOccurrence(deep, part, "P", 1, 1, 1);
         w.AddOccurrence(second, deep, "D", 0, 0, 7);
         w.AddOccurrence(first, part, "P", 0, 0, 0);
         w.AddOccurrence(first, deep, "D", 3, 0, 0);
         w.AddPart("Loose", 1, 1, 1);
       }},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    VORStepAssemblyWriter writer;
    cases[i].build(writer);
    ExpectReadAsXcaf(Written(writer, "generated-" + std::to_string(i) + ".step"), true);
  }
}

// A rotated sub-assembly under a translated and rotated one: the placements compose as XCAF's.
TEST_F(StepStructureReaderTest, RotatedPlacementsReadAsXcaf) {
  PlacingWriter writer;
  const int pin = writer.AddPart("Pin", 1, 2, 8);
  const int block = writer.AddPart("Block", 10, 20, 5);
  const int hinge = writer.AddAssembly("Hinge");
  const int arm = writer.AddAssembly("Arm");
  const int root = writer.AddAssembly("Machine");
  writer.Place(hinge, pin, "Pin-1", Rotation(gp::OX(), M_PI / 2, gp_Vec(1, 2, 3)));
  writer.Place(hinge, block, "Block-1", gp_Trsf());
  writer.Place(arm, hinge, "Hinge-1",
               Rotation(gp_Ax1(gp_Pnt(5, 0, 0), gp_Dir(1, 1, 1)), 0.7, gp_Vec(0, 0, 0)));
  writer.Place(arm, hinge, "Hinge-2", Rotation(gp::OZ(), -M_PI / 3, gp_Vec(-4, 0, 12.5)));
  gp_Trsf moved;
  moved.SetTranslation(gp_Vec(100, -50, 25));
  writer.Place(root, arm, "Arm-1", moved);
  writer.Place(root, arm, "Arm-2", Rotation(gp::OY(), M_PI, gp_Vec(0, 300, 0)));
  const std::string path = File("rotated.step");
  ASSERT_TRUE(writer.Write(path));
  ExpectReadAsXcaf(path, true);

  // And the placement itself, not only its agreement: Hinge-2's rotation about z.
  const StructureRead read = ReadStructureOf(path);
  ASSERT_EQ(read.result, VORStepStructureReader::Read) << read.error;
  bool seen = false;
  for (const VORStepProductTables::Occurrence& occurrence : read.structure.tables.occurrences) {
    if (occurrence.label != "Hinge-2") continue;
    seen = true;
    EXPECT_NEAR(occurrence.matrix[0], std::cos(-M_PI / 3), 1e-12);
    EXPECT_NEAR(occurrence.matrix[1], -std::sin(-M_PI / 3), 1e-12);
    EXPECT_NEAR(occurrence.matrix[3], -4, 1e-12);
    EXPECT_NEAR(occurrence.matrix[11], 12.5, 1e-12);
  }
  EXPECT_TRUE(seen);
}

// What other writers do, made by editing a written file: each still reads as XCAF reads it.
TEST_F(StepStructureReaderTest, EditedFilesReadAsXcaf) {
  VORStepAssemblyWriter writer;
  const int bolt = writer.AddPart("Bolt", 1, 1, 10);
  const int sub = writer.AddAssembly("Sub");
  const int root = writer.AddAssembly("Assembly");
  writer.AddOccurrence(sub, bolt, "Bolt-1", 0, 0, 0);
  writer.AddOccurrence(sub, bolt, "Bolt-2", 10, 0, 5);
  writer.AddOccurrence(root, sub, "Sub-1", 0, 20, 0);
  writer.AddOccurrence(root, bolt, "Bolt-3", 3, 0, 0);
  const std::string text = ReadText(Written(writer, "edit-base.step"));

  auto replaced = [](std::string edited, const std::string& from, const std::string& to) {
    size_t count = 0;
    for (size_t at = edited.find(from); at != std::string::npos;
         at = edited.find(from, at + to.size())) {
      edited.replace(at, from.size(), to);
      ++count;
    }
    EXPECT_GT(count, 0u) << from;
    return edited;
  };
  auto replacedFirst = [](std::string edited, const std::string& from, const std::string& to) {
    const size_t at = edited.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) edited.replace(at, from.size(), to);
    return edited;
  };
  // REPRESENTATION_RELATIONSHIP('','',#child,#parent): the representations the other way round.
  auto reversed = [](const std::string& in) {
    std::string edited = in;
    const std::string head = "REPRESENTATION_RELATIONSHIP('','',";
    for (size_t at = edited.find(head); at != std::string::npos; at = edited.find(head, at + 1)) {
      const size_t first = at + head.size();
      const size_t comma = edited.find(',', first);
      const size_t close = edited.find(')', comma);
      const std::string rep1 = edited.substr(first, comma - first);
      const std::string rep2 = edited.substr(comma + 1, close - comma - 1);
      edited.replace(first, close - first, rep2 + "," + rep1);
    }
    return edited;
  };
  struct Case {
    const char* what;
    std::string text;
    bool indexed = false;  // the indexed reader must read it too, not leave it
  };
  const std::vector<Case> cases = {
      // Every escape of the format in a usage's and a product's names, and a long string broken
      // over lines.
      {"names in escapes",
       replaced(replaced(text, "'Bolt-2','',", "'B\\S\\i\\X\\E9\\X2\\00FC03A9\\X0\\t''s "
                                               "\\X4\\0001F600\\X0\\\\\\','',"),
                "PRODUCT('Sub','Sub'", "PRODUCT('Sub','S\\X2\\00E9\\X0\\\nb'"),
       true},
      // NEXT_ASSEMBLY_USAGE_OCCURRENCE('id','name','description',...): XCAF prefers the
      // description.
      {"names in the usages' descriptions",
       replaced(text, "'Bolt-2','',", "'Bolt-2','Second bolt',"), true},
      {"blank names",
       replaced(replaced(text, "'Bolt-1','',", "'   ','',"), "PRODUCT('Sub','Sub'",
                "PRODUCT('Sub-id','  '"),
       true},
      {"lengths in centimetres",
       replaced(text, "SI_UNIT(.MILLI.,.METRE.)", "SI_UNIT(.CENTI.,.METRE.)")},
      // The first context is the root's: its placements are in inches, its parts in millimetres.
      {"an assembly in inches",
       WithEntities(replacedFirst(text, "( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.) )",
                                  "( CONVERSION_BASED_UNIT('INCH',#9001) LENGTH_UNIT() "
                                  "NAMED_UNIT(#9002) )"),
                    "#9001 = LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(25.4),#9003);\n"
                    "#9002 = DIMENSIONAL_EXPONENTS(1.,0.,0.,0.,0.,0.,0.);\n"
                    "#9003 = ( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.) );\n")},
      {"relationships from parent to child", reversed(text), true},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    const std::string path = File("edited-" + std::to_string(i) + ".step");
    WriteText(path, cases[i].text);
    ExpectReadAsXcaf(path, cases[i].indexed);
  }
}

// 0xRRGGBBAA of the generator's colour 'index' of 'count', opaque, as the file writes it.
uint32_t GeneratedColour(int index, int count) {
  // Red goes to bits 24 to 31, green to 16 to 23, blue to 8 to 15, and the low byte is the
  // opacity, 0xff. For example (1, 0, 0.5) gives 0xff0080ff, as 0.5 × 255 = 127.5 rounds to 128.
  double rgb[3];
  VORStepAssemblyGenerator::Colour(index, count, rgb);
  uint32_t packed = 0xff;
  for (int c = 0; c < 3; ++c)
    packed |= static_cast<uint32_t>(std::lround(rgb[c] * 255.0)) << (24 - 8 * c);
  return packed;
}

// Channels within one step of each other (XCAF keeps colours in linear floats): a channel in
// the wrong place, or a colour of another part, is far off.
void ExpectColourNear(uint32_t mine, uint32_t expected) {
  // Goes channel by channel, opacity included. As whole numbers, two colours one step apart in red
  // would differ by 0x01000000, so no single tolerance would do.
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = static_cast<int>(mine >> shift & 0xff),
              b = static_cast<int>(expected >> shift & 0xff);
    EXPECT_LE(std::abs(a - b), 1) << Hex(mine) << " against " << Hex(expected);
  }
}

// The generator's files with colours: each part's colour is XCAF's, and the one the file gives
// that product (part N takes colour (N - 1) mod C); assemblies have none. Names in STEP's escapes
// and names of 5000 characters read as XCAF decodes them.
TEST_F(StepStructureReaderTest, GeneratedColoursReadAsXcaf) {
  using Generator = VORStepAssemblyGenerator;
  struct Case {
    const char* what;
    Generator::Layout layout;
    long long parts, products;
    int depth, colours;
    bool rotate;
    Generator::Shape shape;
    Generator::Names names;
  };
  const Generator::Names plain = Generator::kPlainNames;
  const std::vector<Case> cases = {
      {"a tree, more products than colours", Generator::kTree, 24, 7, 2, 3, false, Generator::kBox,
       plain},
      {"turned cylinders", Generator::kTree, 12, 4, 1, 3, true, Generator::kCylinder, plain},
      {"as many colours as products", Generator::kTree, 9, 3, 1, 3, false, Generator::kBox, plain},
      {"one part placed many times", Generator::kWide, 20, 1, 1, 3, false, Generator::kBox, plain},
      {"a chain down to one part", Generator::kChain, 1, 1, 4, 3, false, Generator::kBox, plain},
      {"a diamond (three levels)", Generator::kDiamond, 1, 1, 1, 3, true, Generator::kCylinder,
       plain},
      {"single faces, names beyond ASCII", Generator::kTree, 9, 5, 1, 3, true, Generator::kFace,
       Generator::kUnicodeNames},
      {"single faces, long names", Generator::kTree, 4, 4, 1, 3, false, Generator::kFace,
       Generator::kLongNames},
      {"long names beyond ASCII", Generator::kTree, 5, 5, 2, 3, false, Generator::kBox,
       Generator::kLongUnicodeNames},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    Generator::Options options;
    options.layout = c.layout;
    options.parts = c.parts;
    options.products = c.products;
    options.depth = c.depth;
    options.levels = 3;
    options.colours = c.colours;
    options.rotate = c.rotate;
    options.shape = c.shape;
    options.names = c.names;
    const std::string path = File("generated-colours-" + std::to_string(i) + ".step");
    std::string error;
    ASSERT_EQ(Generator(options).Write(path.c_str(), nullptr, &error), S_OK) << error;
    ExpectReadAsXcaf(path, true);

    const StructureRead read = ReadStructureOf(path);
    ASSERT_EQ(read.result, VORStepStructureReader::Read) << read.error;
    int parts = 0;
    for (const VORStepProductTables::Product& product : read.structure.tables.products) {
      SCOPED_TRACE(product.label);
      if (product.assembly) {
        EXPECT_EQ(product.colour, 0u);
        continue;
      }
      ++parts;
      const int number = std::stoi(product.label.substr(product.label.find('-') + 1));
      ExpectColourNear(product.colour, GeneratedColour((number - 1) % c.colours, c.colours));
    }
    EXPECT_EQ(parts, c.products);
  }
}

// Styles as other writers give them, made by editing a generated file: each part's colour is
// XCAF's. 'box1' is what Box-1 (the first part, its solid the first) then carries: 0 for none.
TEST_F(StepStructureReaderTest, EditedStylesReadAsXcaf) {
  // Three products and three colours give every part a colour of its own, so a style read for the
  // wrong part cannot go unnoticed.
  VORStepAssemblyGenerator::Options options;
  options.parts = 6;
  options.products = 3;
  options.colours = 3;
  const std::string base = File("styles-base.step");
  std::string error;
  ASSERT_EQ(VORStepAssemblyGenerator(options).Write(base.c_str(), nullptr, &error), S_OK) << error;
  const std::string text = ReadText(base);
  // The lists are in the file's order, so the same index means the same part in solids, styled and
  // assignments. The edits below rely on that, for instance when they give Box-1 the assignment of
  // the third part.
  const std::vector<std::string> solids = IdsOf(text, "MANIFOLD_SOLID_BREP");
  const std::vector<std::string> representations =
      IdsOf(text, "ADVANCED_BREP_SHAPE_REPRESENTATION");
  const std::vector<std::string> styled = IdsOf(text, "STYLED_ITEM");
  const std::vector<std::string> assignments = IdsOf(text, "PRESENTATION_STYLE_ASSIGNMENT");
  const std::vector<std::string> usages = IdsOf(text, "SURFACE_STYLE_USAGE");
  const std::vector<std::string> presentations =
      IdsOf(text, "MECHANICAL_DESIGN_GEOMETRIC_PRESENTATION_REPRESENTATION");
  const std::vector<std::string> faces = IdsOf(text, "ADVANCED_FACE");
  const std::vector<std::string> contexts = IdsOf(text, "( GEOMETRIC_REPRESENTATION_CONTEXT");
  // The edits index these lists directly, and the sizes are checked first so that a change in the
  // generator's output stops the test here.
  ASSERT_EQ(solids.size(), 3u);
  ASSERT_EQ(styled.size(), 3u);
  ASSERT_EQ(assignments.size(), 3u);
  ASSERT_FALSE(faces.empty());
  ASSERT_EQ(contexts.size(), 1u);
  // Box-1's style made to assign 'assignment' instead.
  auto assigning = [&](const std::string& assignment) {
    // Only the reference to the assignment changes; the style still points at Box-1's solid. The
    // caller has to add the entity it names, usually #9001.
    return Redefined(text, styled[0],
                     "STYLED_ITEM('color',(" + assignment + ")," + solids[0] + ")");
  };
  // A second style on Box-1's solid in a presentation of its own, after the first.
  auto restyled = [&](const std::string& in, const std::string& style) {
    // The new entities stand at the end of the data section, after the generated presentation. The
    // cases that use this expect the second style's colour, so the later one has to win.
    const std::string presentation = "MECHANICAL_DESIGN_GEOMETRIC_PRESENTATION_REPRESENTATION";
    return WithEntities(
        in, "#9101=" + style + ";\n#9102=" + presentation + "('',(#9101)," + contexts[0] + ");\n");
  };
  // A surface fill of colour 'colour' (an entity given after it), as assignment #9001.
  const std::string fill =
      "#9001=PRESENTATION_STYLE_ASSIGNMENT((#9002));\n#9002=SURFACE_STYLE_USAGE(.BOTH.,#9003);\n"
      "#9003=SURFACE_SIDE_STYLE('',(#9004));\n#9004=SURFACE_STYLE_FILL_AREA(#9005);\n"
      "#9005=FILL_AREA_STYLE('',(#9006));\n#9006=FILL_AREA_STYLE_COLOUR('',#9007);\n";
  // A curve colour (#9004) in curve style #9002.
  const std::string curve =
      "#9002=CURVE_STYLE('',#9003,POSITIVE_LENGTH_MEASURE(0.1),#9004);\n"
      "#9003=DRAUGHTING_PRE_DEFINED_CURVE_FONT('continuous');\n"
      "#9004=COLOUR_RGB('',0.1,0.2,0.3);\n";
  // The colour of part 1, expected wherever an edit should leave Box-1 as it was generated.
  const uint32_t first = GeneratedColour(0, 3);
  struct Case {
    const char* what;
    std::string text;
    uint32_t box1;
  };
  // Expected colours are 0xRRGGBBAA. A transparency of 0.25 leaves an opacity of 0.75, and 0.75 ×
  // 255 = 191 is 0xbf. The components 255, 0 and 127.5 count as shares of 255, which gives ff, 00
  // and 80.
  const std::vector<Case> cases = {
      {"as generated", text, first},
      {"a predefined colour",
       WithEntities(assigning("#9001"), fill + "#9007=DRAUGHTING_PRE_DEFINED_COLOUR('blue');\n"),
       0x0000ffff},
      {"a predefined colour of no known name",
       WithEntities(assigning("#9001"), fill + "#9007=DRAUGHTING_PRE_DEFINED_COLOUR('mauve');\n"),
       0xffff00ff},  // Quantity_Color's default, yellow
      {"components above 1",
       WithEntities(assigning("#9001"), fill + "#9007=COLOUR_RGB('',255.,0.,127.5);\n"),
       0xff0080ff},
      {"a fill without colour",
       Redefined(text, IdsOf(text, "FILL_AREA_STYLE_COLOUR")[0], "FILL_AREA_STYLE_COLOUR('',$)"),
       0},
      {"a curve colour alone",
       WithEntities(assigning("#9001"), "#9001=PRESENTATION_STYLE_ASSIGNMENT((#9002));\n" + curve),
       0},
      {"a curve colour besides the surface's",
       WithEntities(assigning("#9001"),
                    "#9001=PRESENTATION_STYLE_ASSIGNMENT((#9002," + usages[0] + "));\n" + curve),
       first},
      {"a rendering colour with transparency, over the fill",
       WithEntities(assigning("#9001"),
                    "#9001=PRESENTATION_STYLE_ASSIGNMENT((#9002));\n"
                    "#9002=SURFACE_STYLE_USAGE(.BOTH.,#9003);\n"
                    "#9003=SURFACE_SIDE_STYLE('',(#9008,#9004));\n"
                    "#9004=SURFACE_STYLE_FILL_AREA(#9005);\n"
                    "#9005=FILL_AREA_STYLE('',(#9006));\n"
                    "#9006=FILL_AREA_STYLE_COLOUR('',#9007);\n"
                    "#9007=COLOUR_RGB('',1.,0.,0.);\n"
                    "#9008=SURFACE_STYLE_RENDERING_WITH_PROPERTIES(.NORMAL_SHADING.,#9009,"
                    "(#9010));\n"
                    "#9009=COLOUR_RGB('',0.,0.,1.);\n"
                    "#9010=SURFACE_STYLE_TRANSPARENT(0.25);\n"),
       0x0000ffbf},
      {"a negative side after the positive one",
       WithEntities(assigning("#9001"), "#9001=PRESENTATION_STYLE_ASSIGNMENT((" + usages[1] +
                                            ",#9002));\n"
                                            "#9002=SURFACE_STYLE_USAGE(.NEGATIVE.,#9003);\n"
                                            "#9003=SURFACE_SIDE_STYLE('',(#9004));\n"
                                            "#9004=SURFACE_STYLE_FILL_AREA(#9005);\n"
                                            "#9005=FILL_AREA_STYLE('',(#9006));\n"
                                            "#9006=FILL_AREA_STYLE_COLOUR('',#9007);\n"
                                            "#9007=COLOUR_RGB('',0.,0.,1.);\n"),
       GeneratedColour(1, 3)},
      {"a later style on the same solid",
       restyled(text, "STYLED_ITEM('again',(" + assignments[2] + ")," + solids[0] + ")"),
       GeneratedColour(2, 3)},
      {"an overriding style",
       restyled(text, "OVER_RIDING_STYLED_ITEM('over',(" + assignments[1] + ")," + solids[0] + "," +
                          styled[0] + ")"),
       GeneratedColour(1, 3)},
      {"a style by the context of the part's representation",
       Redefined(text, assignments[0],
                 "PRESENTATION_STYLE_BY_CONTEXT((" + usages[0] + ")," + representations[0] + ")"),
       first},
      {"a style on a face",
       Redefined(text, styled[0], "STYLED_ITEM('color',(" + assignments[0] + ")," + faces[0] + ")"),
       0},
      {"a style on the representation",
       Redefined(text, styled[0],
                 "STYLED_ITEM('color',(" + assignments[0] + ")," + representations[0] + ")"),
       first},
      {"a style in no presentation",
       Redefined(text, presentations[0],
                 "DRAUGHTING_MODEL('',(" + styled[1] + ")," + contexts[0] + ")"),
       first},
      {"an invisible style", WithEntities(text, "#9001=INVISIBILITY((" + styled[0] + "));\n"),
       first},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    const std::string path = File("styles-" + std::to_string(i) + ".step");
    WriteText(path, cases[i].text);
    ExpectReadAsXcaf(path);
    const StructureRead read = ReadStructureOf(path);
    ASSERT_EQ(read.result, VORStepStructureReader::Read) << read.error;
    for (const VORStepProductTables::Product& product : read.structure.tables.products) {
      // Box-1 alone has an expected value of its own; the other parts are covered by the
      // comparison with XCAF above.
      if (product.label != "Box-1") continue;
      // No colour has to be exactly 0. ExpectColourNear allows one step in each channel and would
      // accept 0x01010101 for it.
      if (cases[i].box1 == 0)
        EXPECT_EQ(Hex(product.colour), Hex(0));
      else
        ExpectColourNear(product.colour, cases[i].box1);
    }
  }
}

// What the reader does not read as XCAF would is left to XCAF, with a reason; the reader it was
// given still transfers with XCAF as a fresh one does.
TEST_F(StepStructureReaderTest, WhatItDoesNotReadIsLeftToXcaf) {
  VORStepAssemblyWriter writer;
  const int bolt = writer.AddPart("Bolt", 1, 1, 10);
  const int nut = writer.AddPart("Nut", 2, 2, 2);
  const int root = writer.AddAssembly("Assembly");
  writer.AddOccurrence(root, bolt, "Bolt-1", 0, 0, 0);
  writer.AddOccurrence(root, nut, "Nut-1", 0, 0, 10);
  const std::string base = Written(writer, "left-base.step");
  const std::string text = ReadText(base);
  // The nut's shape definition made to use the bolt's representation: one shape, two products.
  const size_t nutProduct = text.find("PRODUCT('Nut'");
  const size_t nutDefinition = text.rfind("SHAPE_DEFINITION_REPRESENTATION(", nutProduct);
  const size_t boltDefinition =
      text.rfind("SHAPE_DEFINITION_REPRESENTATION(", text.find("PRODUCT('Bolt'"));
  ASSERT_NE(nutDefinition, std::string::npos);
  ASSERT_NE(boltDefinition, std::string::npos);
  auto representationOf = [&](size_t at) {
    const size_t comma = text.find(',', at);
    return text.substr(comma + 1, text.find(')', comma) - comma - 1);
  };
  std::string shared = text;
  const size_t comma = shared.find(',', nutDefinition);
  shared.replace(comma + 1, shared.find(')', comma) - comma - 1, representationOf(boltDefinition));
  // The nut's representation made to hold the bolt's solid: one shape, found once transferred.
  const std::string solidHead = "ADVANCED_BREP_SHAPE_REPRESENTATION('',(#11,";
  const size_t boltSolid = text.find(solidHead);
  const size_t nutSolid = text.find(solidHead, boltSolid + 1);
  ASSERT_NE(nutSolid, std::string::npos);
  auto itemAfter = [&](size_t at) {
    const size_t start = at + solidHead.size();
    return std::make_pair(start, text.substr(start, text.find(')', start) - start));
  };
  std::string sameSolid = text;
  sameSolid.replace(itemAfter(nutSolid).first, itemAfter(nutSolid).second.size(),
                    itemAfter(boltSolid).second);
  // A higher usage (SHUO) over the first usage.
  const std::vector<std::string> usage = FirstEntity(text, "NEXT_ASSEMBLY_USAGE_OCCURRENCE");
  ASSERT_EQ(usage.size(), 7u);
  const std::string higher =
      WithEntities(text, "#9001 = SPECIFIED_HIGHER_USAGE_OCCURRENCE('h','h',''," + usage[4] + "," +
                             usage[5] + ",$," + usage[0] + "," + usage[0] + ");\n");
  struct Case {
    const char* what;
    std::string text;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"two products of one representation", shared, "representation"},
      {"a higher usage", higher, "assembly usage"},
      {"two products of one solid", sameSolid, "one shape"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    const std::string path = File("left-" + std::to_string(i) + ".step");
    WriteText(path, cases[i].text);
    STEPControl_Reader reader;
    ASSERT_EQ(reader.ReadFile(path.c_str()), IFSelect_RetDone);
    const StructureRead read = ReadStructureOf(reader);
    EXPECT_EQ(read.result, VORStepStructureReader::NotHandled);
    EXPECT_THAT(read.error, ::testing::HasSubstr(cases[i].why));
    for (int processes : {1, 2}) {
      if (processes > 1 && RunningUnderValgrind()) break;
      const StructureRead indexed = ReadIndexed(path, processes);
      EXPECT_EQ(indexed.result, VORStepStructureReader::NotHandled) << processes;
      EXPECT_FALSE(indexed.error.empty());
    }
  }

  // The importer's way: the same reader read by the structure reader, then by XCAF.
  for (const std::string& path : {base, TempPath("left-0.step"), TempPath("left-2.step")}) {
    SCOPED_TRACE(path);
    Structure fresh;
    ASSERT_TRUE(ReadWithXcaf(path, &fresh));
    STEPCAFControl_Reader reader;
    SetImporterModes(&reader);
    ASSERT_EQ(reader.ReadFile(path.c_str()), IFSelect_RetDone);
    const StructureRead read = ReadStructureOf(reader.ChangeReader());
    EXPECT_EQ(read.result,
              path == base ? VORStepStructureReader::Read : VORStepStructureReader::NotHandled);
    Structure after;
    ASSERT_TRUE(TransferWithXcaf(&reader, &after));
    ExpectSameStructure(after, fresh);
  }
}

// Progress: one phase, shares from 0 to 1 that never go back.
TEST_F(StepStructureReaderTest, ProgressReportsTheShareOfPartsTransferred) {
  VORStepAssemblyWriter writer;
  const int root = writer.AddAssembly("Root");
  for (int i = 0; i < 30; ++i) {
    const std::string name = "Part" + std::to_string(i);
    writer.AddOccurrence(root, writer.AddPart(name.c_str(), 1 + i, 1, 1), name.c_str(), i, 0, 0);
  }
  const std::string path = Written(writer, "progress.step");
  struct Seen {
    std::vector<std::string> phases;
    std::vector<double> shares;
    // The context is the Seen object passed to VORStepProgress. A phase is noted when it differs
    // from the last one, so returning to an earlier phase would add it again; the shares are all
    // kept.
    static void Report(void* context, double done, const char* phase) {
      Seen* seen = static_cast<Seen*>(context);
      if (seen->phases.empty() || seen->phases.back() != phase) seen->phases.push_back(phase);
      seen->shares.push_back(done);
    }
  } seen;
  // The phase given here, "reading", must not turn up in the result: ReadFile is not handed the
  // progress, and ReadStructure reports under "transferring".
  Handle(VORStepProgress) progress = new VORStepProgress(&Seen::Report, &seen, "reading");
  STEPControl_Reader reader;
  ASSERT_EQ(reader.ReadFile(path.c_str()), IFSelect_RetDone);
  const StructureRead read = ReadStructureOf(reader, progress.get());
  ASSERT_EQ(read.result, VORStepStructureReader::Read) << read.error;
  EXPECT_EQ(seen.phases, std::vector<std::string>{"transferring"});
  // At least the start and the end have to be reported. Equal neighbours are allowed, since
  // is_sorted only rejects a share smaller than the one before.
  ASSERT_GE(seen.shares.size(), 2u);
  EXPECT_EQ(seen.shares.front(), 0.0);
  EXPECT_EQ(seen.shares.back(), 1.0);
  EXPECT_TRUE(std::is_sorted(seen.shares.begin(), seen.shares.end()));
}

// Open CASCADE's refusals in the file's words, with the entity where the model shows it, and
// its own text after them; a text it does not know is passed on as it is.
TEST_F(StepStructureReaderTest, RefusalsSayWhatTheFileHoldsAndWhere) {
  VORStepAssemblyGenerator::Options options;
  options.parts = 1;
  options.products = 1;
  const std::string generated = TempPath("refusal.step");
  ASSERT_TRUE(SUCCEEDED(VORStepAssemblyGenerator(options).Write(generated.c_str(), nullptr, nullptr)));
  std::string text = ReadText(generated);
  const std::vector<std::string> directions = IdsOf(text, "DIRECTION");
  ASSERT_GE(directions.size(), 2u);
  text = Redefined(text, directions[1], "DIRECTION('',(0.,0.,0.))");
  const std::string path = TempPath("refusal-zero.step");
  WriteText(path, text);
  STEPControl_Reader reader;
  ASSERT_EQ(reader.ReadFile(path.c_str()), IFSelect_RetDone);
  struct Case {
    const char* message;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"gp_Dir() - input vector has zero norm",
       "it holds a direction of zero length (entity " + directions[1] +
           "), which Open CASCADE refuses: gp_Dir() - input vector has zero norm"},
      // No vector has a zero magnitude or the zero direction: no entity is named.
      {"gp_Vec::Normalize() - vector has zero norm",
       "it holds a vector of zero length, which Open CASCADE refuses: gp_Vec::Normalize() - "
       "vector has zero norm"},
      {"Geom_BSplineCurve: # knots and poles do not agree",
       "it holds a spline curve or surface whose poles, knots and degree do not agree, which "
       "Open CASCADE refuses: Geom_BSplineCurve: # knots and poles do not agree"},
      {"something else", "Open CASCADE failed reading it: something else"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VORStepFailureText::Describe(reader.StepModel(), c.message), c.says);
  // Without a model, the words without the entity.
  EXPECT_EQ(VORStepFailureText::Describe(Handle(StepData_StepModel)(), "gp_Dir() zero norm"),
            "it holds a direction of zero length, which Open CASCADE refuses: gp_Dir() zero norm");
}

// Files the project did not write: Debian's freecad-common and occt-misc (every STEP file they
// ship): each reads as XCAF reads it, or is left to XCAF.
TEST_F(StepStructureReaderTest, RealFilesReadAsXcafOrAreLeftToIt) {
  std::vector<std::string> files = {
      "/usr/share/freecad/Mod/Idf/Idflibs/RLF_12545.stp",
      "/usr/share/freecad/Mod/Idf/Idflibs/I22_2_5_16withEPL22_6_16.stp",
      "/usr/share/opencascade/data/step/screw.step",
  };
  // Every file of the folders natively; under valgrind, where the sweep takes minutes, the
  // three above.
  for (const char* folder :
       {"/usr/share/freecad/Mod/Idf/Idflibs", "/usr/share/opencascade/data/step"}) {
    if (RunningUnderValgrind()) break;
    DIR* directory = opendir(folder);
    if (!directory) continue;
    while (const dirent* entry = readdir(directory)) {
      const std::string name = entry->d_name;
      const std::string path = std::string(folder) + "/" + name;
      const size_t dot = name.rfind('.');
      const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
      if ((extension == ".stp" || extension == ".step") &&
          std::find(files.begin(), files.end(), path) == files.end())
        files.push_back(path);
    }
    closedir(directory);
  }
  // A longer run: VOR_STEP_MORE_FILES names a folder whose STEP files (at any depth) are read
  // too, a library of models for instance.
  size_t given = files.size();
  if (const char* more = std::getenv("VOR_STEP_MORE_FILES")) {
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(more, error), end; !error && it != end;
         it.increment(error)) {
      const std::string extension = it->path().extension().string();
      if (it->is_regular_file() && (extension == ".stp" || extension == ".step"))
        files.push_back(it->path().string());
    }
  }
  int read = 0;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    if (access(file.c_str(), R_OK) != 0) {
      ADD_FAILURE() << "missing: install freecad-common and occt-misc";
      continue;
    }
    Structure xcaf;
    ASSERT_TRUE(ReadWithXcaf(file, &xcaf));
    const StructureRead mine = ReadStructureOf(file);
    ASSERT_NE(mine.result, VORStepStructureReader::Failed) << mine.error;
    if (mine.result == VORStepStructureReader::NotHandled) {
      EXPECT_FALSE(mine.error.empty());
      continue;
    }
    ++read;
    ExpectSameStructure(mine.structure, xcaf);
    ExpectIndexedAsXcaf(file, xcaf, false);
  }
  // The named assemblies at least are read, not all left to XCAF.
  EXPECT_GE(read, 3);
  EXPECT_GE(indexedReads_, 3);
  if (files.size() > given)
    std::printf("%zu files: %d read by the structure reader, %d by the indexed reader\n",
                files.size(), read, indexedReads_);
}

// In a process that has read no STEP file before (none of Open CASCADE's reading settings made
// yet, as in an import worker), a generated assembly is read by the indexed reader, not left.
TEST(StepIndexedReaderInAFreshProcess, ReadsAGeneratedAssembly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the child runs this test alone, afresh
  VORStepAssemblyGenerator::Options options;
  options.parts = 6;
  options.products = 2;
  const std::string path = TempPath("fresh.step");
  std::string error;
  ASSERT_EQ(VORStepAssemblyGenerator(options).Write(path.c_str(), nullptr, &error), S_OK) << error;
  EXPECT_EXIT(
      {
        QuietOpenCascade();
        VORStepProductTables tables;
        std::vector<TopoDS_Shape> shapes;
        VORStepShapeColours inside;
        std::string why;
        const bool read = VORStepIndexedReader::ReadFile(path, &tables, &shapes, &inside, &why,
                                                         nullptr, 1) == VORStepIndexedReader::Read;
        std::fprintf(stderr, "%s\n", read ? "read" : why.c_str());
        std::_Exit(read && tables.occurrences.size() >= 6 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "read");
  std::remove(path.c_str());
}

// Damaged copies of a generated assembly and of real files: the indexed reader reads each as
// XCAF does, or leaves it (the importer then reads it as before). VOR_HOSTILE_COPIES sets the
// number of copies of each file (a longer run: 700).
TEST_F(StepStructureReaderTest, DamagedFilesReadAsXcafOrAreLeftToIt) {
  const char* copiesSetting = std::getenv("VOR_HOSTILE_COPIES");
  const int copies = copiesSetting ? std::atoi(copiesSetting) : (RunningUnderValgrind() ? 2 : 12);
  using Generator = VORStepAssemblyGenerator;
  Generator::Options options;
  options.parts = 12;
  options.products = 3;
  options.colours = 3;
  options.faceColours = true;
  options.rotate = true;
  const std::string generated = File("damaged-source.step");
  std::string error;
  ASSERT_EQ(Generator(options).Write(generated.c_str(), nullptr, &error), S_OK) << error;
  std::mt19937 random(20270102);
  int read = 0, left = 0, xcafCrashed = 0;
  const std::string real = "/usr/share/freecad/Mod/Idf/Idflibs/I22_2_5_16withEPL22_6_16.stp";
  for (const std::string& source : {generated, real}) {
    const std::string text = ReadText(source);
    if (text.empty()) {
      ADD_FAILURE() << "missing: " << source << " (install freecad-common)";
      continue;
    }
    for (int copy = 0; copy < copies; ++copy) {
      std::string damaged = text;
      for (int edit = 0; edit < 1 + static_cast<int>(random() % 3); ++edit) {
        const size_t at = random() % damaged.size();
        switch (random() % 8) {
          case 6: {  // a digit of a number or a reference changed, what a file still reads with
            const size_t digit = damaged.find_first_of("0123456789", at);
            if (digit != std::string::npos) damaged[digit] = static_cast<char>('0' + random() % 10);
            break;
          }
          case 7: {  // a letter of a name changed
            const size_t quote = damaged.find('\'', at);
            if (quote != std::string::npos && quote + 1 < damaged.size() &&
                std::isalnum(static_cast<unsigned char>(damaged[quote + 1])))
              damaged[quote + 1] = static_cast<char>('a' + random() % 26);
            break;
          }
          case 0:
            damaged[at] = static_cast<char>(random() % 256);
            break;
          case 1:
            damaged.erase(at, 1);
            break;
          case 2:
            damaged.erase(at, random() % 200);
            break;
          case 3:
            damaged.insert(at, damaged.substr(at, random() % 200));
            break;
          case 4:  // a quote, a parenthesis or a separator where it was not
            damaged[at] = "'(),;#$*."[random() % 9];
            break;
          default:
            damaged.replace(at, 1, "#" + std::to_string(random() % 5000));
            break;
        }
      }
      const std::string path = File("damaged-" + std::to_string(read + left) + ".step");
      WriteText(path, damaged);
      SCOPED_TRACE(path);
      const StructureRead fast = ReadIndexed(path, copy % 2 && !RunningUnderValgrind() ? 2 : 1);
      if (fast.result != VORStepStructureReader::Read) {
        EXPECT_FALSE(fast.error.empty());
        ++left;
        continue;
      }
      ++read;
      // XCAF's read in a process of its own: Open CASCADE's transfer of the whole file can crash
      // on a damage that the parts' closures do not meet. (Under valgrind, which checks each
      // forked process's memory as it ends, the two copies are read here.)
      if (RunningUnderValgrind()) {
        Structure xcaf;
        ASSERT_TRUE(ReadWithXcaf(path, &xcaf)) << "the indexed reader read what XCAF does not";
        ExpectSameStructure(fast.structure, xcaf);
        continue;
      }
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        Structure xcaf;
        if (!ReadWithXcaf(path, &xcaf)) _exit(2);
        ExpectSameStructure(fast.structure, xcaf);
        EXPECT_EQ(fast.structure.inside, xcaf.inside);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
      }
      int status = 0;
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      if (WIFSIGNALED(status)) {
        ++xcafCrashed;
        continue;
      }
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_NE(WEXITSTATUS(status), 2) << "the indexed reader read what XCAF does not";
      EXPECT_EQ(WEXITSTATUS(status) == 1, false) << "the indexed reader read it otherwise";
    }
  }
  std::printf("%d damaged files: %d read by the index as by XCAF (%d that crash XCAF), %d left "
              "to the model\n",
              read + left, read - xcafCrashed, xcafCrashed, left);
}

}  // namespace
