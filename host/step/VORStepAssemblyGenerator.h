#ifndef VORStepAssemblyGenerator_h
#define VORStepAssemblyGenerator_h

#include <string>

#include "VORStepExport.h"
#include "VORTypes.h"

// Writes STEP (AP214) assemblies of any size straight as text, for tests and benchmarks: streamed,
// without Open CASCADE, in memory that grows with the number of assemblies at most (never with
// the placed parts of one assembly). The same options give the same bytes.
//
// Layouts, with level 0 the root product "Root" and assemblies "Asm-LEVEL-INDEX" (from 1):
// - kTree: 'parts' leaf occurrences of 'products' distinct part products (leaf i is product
//   i mod products, so each is used about parts/products times), under 'depth' levels of
//   sub-assemblies: the lowest level holds 'perAssembly' parts an assembly, each level above
//   groups 'perAssembly' of the one below, the root holds what remains. Every sub-assembly is a
//   product of its own, used once.
// - kChain: 'depth' sub-assemblies, each the only child of the one above, one part at the bottom.
// - kDiamond: 'levels' levels, each product used twice by the one above it: 2^levels leaf
//   occurrences of one part, in a file of a few kilobytes.
// - kWide: the root alone, with 'parts' occurrences of one part.
// The part products are "Box-N", "Cyl-N" or "Face-N" (from 1), of sizes that differ between
// products. An occurrence is named after its product and its ordinal among that product's uses on
// its level ("Box-3.2", "Asm-2-5.1"): unique in its parent, and in the file but for the diamond's.
// Other names, to read as other tools write them (the root stays "Root"):
// - kUnicodeNames: the parts "Träger-1", "Болт-2", "部品-3", "Nut🔩-4", "Träger-5"..., the
//   assemblies "Сборка-LEVEL-INDEX"; non-ASCII written as ISO 10303-21 escapes, \X2\ for UCS-2
//   and \X4\ beyond it.
// - kLongNames: the plain name, '-', then letters and digits up to kLongName characters, the
//   string broken over lines of 72 characters as writers break it.
// - kLongUnicodeNames: the names beyond ASCII made long in the same way.
//
// Placements: child T (from 0) of an assembly with K children sits on a square grid of
// ceil(sqrt(K)) columns, at (T mod columns, T / columns) times the child's pitch (30 mm for a
// part, the extent of the child's own grid for an assembly), z 0. With 'rotate', it is also
// turned by Rz(30 degrees * (T mod 12)) * Rx(15 degrees * (T mod 3)) about its own origin.
// With 'colours' C > 0, part product N (from 1) carries surface colour (N - 1) mod C (see
// Colour), as a styled item on its solid (a face's surface model). With 'faceColours' too, a box
// part's colours are on its faces instead, as libraries of electronic parts write them: its top
// face (+z) carries colour N mod C, the other five (N - 1) mod C, and its solid none.
class VORSTEP_API VORStepAssemblyGenerator {
 public:
  enum Layout { kTree, kChain, kDiamond, kWide };
  // A cylinder is a curved part, for meshing accuracy; a face a part of no volume: one planar
  // rectangle, a shell-based surface model of one open shell. Of a fixed type, so that any value
  // is one Check can refuse.
  enum Shape : int { kBox, kCylinder, kFace };
  enum Names : int { kPlainNames, kUnicodeNames, kLongNames, kLongUnicodeNames };
  static const int kLongName = 5000;

  struct Options {
    Layout layout = kTree;
    long long parts = 1000;   // kTree, kWide: leaf occurrences
    long long products = 10;  // kTree: distinct part products, at most 'parts'
    int depth = 1;            // kTree, kChain: levels of sub-assemblies below the root
    int levels = 10;          // kDiamond: at most 62
    int perAssembly = 100;    // kTree: children of a sub-assembly
    int colours = 0;          // 0: no colours
    bool rotate = false;
    bool faceColours = false;  // with colours, on a box's faces rather than its solid
    Shape shape = kBox;
    Names names = kPlainNames;
  };

  // What a file holds, in the terms Open CASCADE's XCAF reports it.
  struct Summary {
    long long products = 0;      // shape labels: assemblies (the root too) and parts
    long long partProducts = 0;  // of which parts
    long long components = 0;    // component labels, summed over the assemblies
    long long leaves = 0;        // placed parts: paths from the root down to a part
    long long bytes = 0;         // the file's size, once written
  };

  explicit VORStepAssemblyGenerator(const Options& options);

  // S_OK when the options describe an assembly this can write; else E_FAIL with *error (if not
  // null) naming the option and its limit.
  HRESULT Check(std::string* error) const;
  // The counts of the file Write would write, without writing it (bytes stays 0). E_FAIL as Check.
  HRESULT Count(Summary* summary, std::string* error) const;
  // Writes the file. S_OK with *summary (if not null) filled in; or E_FAIL with *error (if not
  // null) saying why, and no file left behind.
  HRESULT Write(const char* filePath, Summary* summary, std::string* error) const;

  // The COLOUR_RGB components (0..1, as written in the file) of colour 'index' of 'count'.
  static void Colour(int index, int count, double rgb[3]);
  // The name (UTF-8) of part product 'index' (from 0), and of assembly 'index' (from 0) on
  // 'level' (0 the root).
  std::string PartName(long long index) const;
  std::string AssemblyName(int level, long long index) const;

 private:
  Options _options;
};

#endif
