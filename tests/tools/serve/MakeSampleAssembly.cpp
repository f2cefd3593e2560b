// Writes STEP assemblies: with a file name alone, examples/models/bracket.step, the sample
// assembly of 'vorhost serve' (a plate on four feet, two uprights, a top bar and two clamps, a
// sub-assembly used twice), with Open CASCADE's writer; with options, an assembly of any size for
// tests and benchmarks, written straight as text by VORStepAssemblyGenerator. See Usage.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "VORStepAssemblyGenerator.h"
#include "VORStepAssemblyWriter.h"

namespace {

// Turns a command line into one STEP file by either of two routes. After a first pass for help,
// main reads the arguments left to right into one set of generator options and notes which kinds
// of option it met. Only after the last argument does it judge combinations, so the order of
// options and FILE does not matter. A lone FILE goes to WriteBracket; any other option sends the
// work to the generator. A bad command line ends in Fail with this text and status 2, while a
// failed write reports just its error and returns 1.
const char kUsage[] =
    "usage: make_sample_assembly FILE\n"
    "       make_sample_assembly [--parts N] [--products P] [--depth D] [--per-assembly K]\n"
    "                            [--colours C] [--face-colours] [--rotate] [--shape S] [--names S] FILE\n"
    "       make_sample_assembly --chain D | --diamond L | --wide N\n"
    "                            [--colours C] [--face-colours] [--rotate] [--shape S] [--names S] FILE\n"
    "       make_sample_assembly --help\n"
    "\n"
    "With FILE alone, writes the sample bracket of 'vorhost serve'. Otherwise writes a generated\n"
    "assembly (STEP AP214):\n"
    "  --parts N         placed parts, leaf occurrences (default 1000)\n"
    "  --products P      distinct part products, each used about N/P times (default 10, at\n"
    "                    most N)\n"
    "  --depth D         levels of sub-assemblies between the root and the parts (default 1)\n"
    "  --per-assembly K  parts to a lowest sub-assembly, sub-assemblies to one above (default 100)\n"
    "  --colours C       surface colours spread over the part products (default 0: none)\n"
    "  --rotate          turn placements as well as move them\n"
    "  --face-colours    the colours on a box's faces, not its solid: its top face the next\n"
    "                    colour, as libraries of electronic parts colour pins and bodies\n"
    "  --shape S         box (default); cylinder, a curved part; or face, a part of one planar\n"
    "                    face (a rectangle, as a surface model)\n"
    "  --names S         how products are named: plain (default: Box-1, Asm-1-1...); unicode,\n"
    "                    non-ASCII names (Latin, Cyrillic, CJK, an emoji; in STEP's \\X2\\ and\n"
    "                    \\X4\\ escapes); long, names of 5000 characters; or unicode,long, both\n"
    "  --chain D         D sub-assemblies one inside the next, one part at the bottom\n"
    "  --diamond L       L levels, each product used twice by the one above: 2^L parts\n"
    "  --wide N          one assembly placing one part N times\n"
    "Prints what it wrote: parts, products and the file's size.\n";

// Returns the status rather than exiting, so callers must write "return Fail(...)"; a bare call
// would print the message and carry on.
int Fail(const std::string& message) {
  std::fprintf(stderr, "make_sample_assembly: %s\n%s", message.c_str(), kUsage);
  return 2;
}

// A whole decimal number from 0 up, or false.
bool Number(const char* text, long long* value) {
  // The first character must be a digit because strtoll itself would skip leading blanks and
  // accept a sign; this also turns away an empty text.
  if (!text || *text < '0' || *text > '9') return false;
  // strtoll sets errno on overflow but does not clear it on success, so an older error would make
  // a good number look bad.
  errno = 0;
  char* end = nullptr;
  *value = std::strtoll(text, &end, 10);
  // Both tests are needed: errno catches a number too large for long long, and the end pointer
  // catches trailing characters, as in "12x". In either case value has already been written, so
  // callers must go by the result.
  return errno == 0 && *end == '\0';
}

int WriteBracket(const char* path) {
  // The numbers stack up: feet 6 high carry the plate at 6, its 10 of thickness puts the uprights
  // at 16, and their 80 of height puts the top bar at 96. Changing one size means moving what
  // rests on it.
  VORStepAssemblyWriter writer;
  int bracket = writer.AddAssembly("Bracket");
  int plate = writer.AddPart("BasePlate", 200, 120, 10);
  int foot = writer.AddPart("Foot", 20, 20, 6);
  int upright = writer.AddPart("Upright", 12, 120, 80);
  int bar = writer.AddPart("TopBar", 200, 24, 12);
  int clamp = writer.AddAssembly("Clamp");
  int jaw = writer.AddPart("Jaw", 36, 44, 22);
  int screw = writer.AddPart("Screw", 8, 8, 46);
  // The chain stops at the first occurrence that fails, and ok then keeps the loop over the feet
  // and the write from running.
  bool ok = SUCCEEDED(writer.AddOccurrence(clamp, jaw, "Jaw", 0, 0, 0)) &&
            SUCCEEDED(writer.AddOccurrence(clamp, screw, "Screw", 14, 18, 22)) &&
            SUCCEEDED(writer.AddOccurrence(bracket, plate, "BasePlate", 0, 0, 6)) &&
            SUCCEEDED(writer.AddOccurrence(bracket, upright, "Upright-L", 0, 0, 16)) &&
            SUCCEEDED(writer.AddOccurrence(bracket, upright, "Upright-R", 188, 0, 16)) &&
            SUCCEEDED(writer.AddOccurrence(bracket, bar, "TopBar", 0, 48, 96)) &&
            SUCCEEDED(writer.AddOccurrence(bracket, clamp, "Clamp-1", 50, 38, 16)) &&
            SUCCEEDED(writer.AddOccurrence(bracket, clamp, "Clamp-2", 114, 38, 16));
  // Each foot is 20 square and stands 8 in from the edges of the 200 by 120 plate: 200 - 20 - 8 =
  // 172 and 120 - 20 - 8 = 92.
  const double feet[4][2] = {{8, 8}, {172, 8}, {8, 92}, {172, 92}};
  for (int i = 0; i < 4 && ok; ++i) {
    std::string name = "Foot-" + std::to_string(i + 1);
    ok = SUCCEEDED(writer.AddOccurrence(bracket, foot, name.c_str(), feet[i][0], feet[i][1], 0));
  }
  std::string error;
  // When ok is false Write is not called and error stays empty, hence the fixed words "bad
  // structure" in its place.
  if (!ok || FAILED(writer.Write(path, &error))) {
    std::fprintf(stderr, "make_sample_assembly: %s\n", ok ? error.c_str() : "bad structure");
    return 1;
  }
  // The size is only for the report: if the file cannot be reopened or measured, -1 is printed and
  // the result is still success.
  long long bytes = -1;
  if (std::FILE* file = std::fopen(path, "rb")) {
    if (std::fseek(file, 0, SEEK_END) == 0) bytes = std::ftell(file);
    std::fclose(file);
  }
  // The counts are fixed text and must follow any change to the structure above: plate, two
  // uprights, bar and four feet make 8, and two clamps of two parts add 4, so 12. The 6 part
  // products and 2 assemblies make 8 products.
  std::printf("%s: the sample bracket, 12 placed parts of 6 part products, 8 products, %lld bytes\n",
              path, bytes);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Help is looked for before anything else is judged, so it wins even after a wrong option or
  // where an option's value should stand.
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  VORStepAssemblyGenerator::Options options;
  const char* path = nullptr;
  const char* layout = nullptr;  // the option that chose a layout other than the tree
  const char* treeOption = nullptr;
  bool generated = false;
  bool productsGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--face-colours") {
      options.faceColours = true;
      generated = true;
      continue;
    }
    if (option == "--rotate") {
      options.rotate = true;
      generated = true;
      continue;
    }
    // Without this test an empty argument would pass the next one, having no leading dash, and be
    // taken as the file name.
    if (option.empty()) return Fail("expected a FILE name, found an empty one");
    if (option[0] != '-') {
      if (path) return Fail("expected one FILE, found '" + std::string(path) + "' and '" + option + "'");
      path = argv[i];
      continue;
    }
    const bool known = option == "--parts" || option == "--products" || option == "--depth" ||
                       option == "--per-assembly" || option == "--colours" || option == "--shape" ||
                       option == "--names" || option == "--chain" || option == "--diamond" ||
                       option == "--wide";
    if (!known) return Fail("unknown option '" + option + "'");
    if (i + 1 >= argc) return Fail("expected a value after " + option);
    // The next argument is taken as the value whatever it looks like: in "--parts --rotate" the
    // second word is consumed here and then refused as no whole number.
    const char* value = argv[++i];
    generated = true;
    if (option == "--shape") {
      if (!std::strcmp(value, "box"))
        options.shape = VORStepAssemblyGenerator::kBox;
      else if (!std::strcmp(value, "cylinder"))
        options.shape = VORStepAssemblyGenerator::kCylinder;
      else if (!std::strcmp(value, "face"))
        options.shape = VORStepAssemblyGenerator::kFace;
      else
        return Fail("expected box, cylinder or face after --shape, found '" + std::string(value) +
                    "'");
      continue;
    }
    if (option == "--names") {
      if (!std::strcmp(value, "plain"))
        options.names = VORStepAssemblyGenerator::kPlainNames;
      else if (!std::strcmp(value, "unicode"))
        options.names = VORStepAssemblyGenerator::kUnicodeNames;
      else if (!std::strcmp(value, "long"))
        options.names = VORStepAssemblyGenerator::kLongNames;
      else if (!std::strcmp(value, "unicode,long") || !std::strcmp(value, "long,unicode"))
        options.names = VORStepAssemblyGenerator::kLongUnicodeNames;
      else
        return Fail("expected plain, unicode, long or unicode,long after --names, found '" +
                    std::string(value) + "'");
      continue;
    }
    long long number = 0;
    if (!Number(value, &number))
      return Fail("expected a whole number after " + option + ", found '" + value + "'");
    // Options held as int are capped before the narrowing, so 3000000000 becomes 2000000000
    // instead of wrapping. Parts and products take the uncapped number.
    const int small = number > 2000000000LL ? 2000000000 : static_cast<int>(number);
    // Colours go with the tree and with every other layout, so this leaves before the bookkeeping
    // that finds conflicts.
    if (option == "--colours") {
      options.colours = small;
      continue;
    }
    const bool tree = option == "--parts" || option == "--products" || option == "--depth" ||
                      option == "--per-assembly";
    if (tree) {
      // The name is kept from argv, at i - 1 because i already stands on the value; a pointer into
      // option would dangle once this round of the loop ends.
      treeOption = argv[i - 1];
    } else {
      // Even the same layout option twice is refused, whereas a repeated tree option simply
      // overwrites the earlier value.
      if (layout) return Fail(std::string("expected one of --chain, --diamond and --wide, found ") +
                              layout + " and " + option);
      layout = argv[i - 1];
    }
    if (option == "--parts") options.parts = number;
    if (option == "--products") options.products = number, productsGiven = true;
    if (option == "--depth") options.depth = small;
    if (option == "--per-assembly") options.perAssembly = small;
    // A chain reuses depth and --wide reuses parts, the fields that --depth and --parts set.
    // Mixed, the later option would silently win, which is why the two kinds are refused together
    // after the loop.
    if (option == "--chain") options.layout = VORStepAssemblyGenerator::kChain, options.depth = small;
    if (option == "--diamond") options.layout = VORStepAssemblyGenerator::kDiamond, options.levels = small;
    if (option == "--wide") options.layout = VORStepAssemblyGenerator::kWide, options.parts = number;
  }
  if (!path) return Fail("expected a FILE to write");
  if (layout && treeOption)
    return Fail(std::string(treeOption) + " does not go with " + layout);
  if (!generated) return WriteBracket(path);
  // Lets a small assembly be asked for by its parts alone: "--parts 3" lowers the default of 10
  // products to 3. A count the user gave is left as it is for Check to judge.
  if (!productsGiven && options.products > options.parts) options.products = options.parts;

  const VORStepAssemblyGenerator generator(options);
  std::string error;
  // Checking apart from writing keeps the two failures distinct: options that do not fit get the
  // usage and status 2, trouble while writing gets status 1.
  if (FAILED(generator.Check(&error))) return Fail(error);
  VORStepAssemblyGenerator::Summary summary;
  if (FAILED(generator.Write(path, &summary, &error))) {
    std::fprintf(stderr, "make_sample_assembly: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s: %lld placed part%s of %lld part product%s, %lld products, %lld bytes\n", path,
              summary.leaves, summary.leaves == 1 ? "" : "s", summary.partProducts,
              summary.partProducts == 1 ? "" : "s", summary.products, summary.bytes);
  return 0;
}
