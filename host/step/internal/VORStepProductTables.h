#ifndef VORStepProductTables_h
#define VORStepProductTables_h

#include <cstdint>
#include <string>
#include <vector>

// What reading a STEP file yields, in plain tables that index one another by position: the
// products, the occurrences that place them, the roots, and each distinct part's mesh. It is
// what the import worker hands to the host (VORStepProductFile writes and reads it) and what the
// host builds its objects from. No Open CASCADE type appears here: the host side of an import
// never touches the reader's data.
struct VORStepProductTables {
  // A triangle mesh in the file's own units (millimetres) and axes, in the part's own frame.
  struct Mesh {
    std::vector<float> positions;       // x, y, z per vertex
    std::vector<float> normals;         // x, y, z per vertex (unit length), as many as positions
    std::vector<uint32_t> indices;      // three per triangle, counter-clockwise seen from outside
    float box[6] = {0, 0, 0, 0, 0, 0};  // min x, y, z, max x, y, z; all 0 for an empty mesh
    // Colours inside the part (a face's, a solid's): the indices in runs, each of one colour
    // (0xRRGGBBAA, 0 for the product's own), in order; none when all are the product's own.
    struct Run {
      uint32_t indices = 0;
      uint32_t colour = 0;
    };
    std::vector<Run> runs;
  };
  struct Product {
    std::string label;    // the file's name (UTF-8), empty when it gives none
    int assembly = 0;     // an assembly (maybe without occurrences), not a part
    int shape = -1;       // a part's mesh in shapes; -1 without geometry (and for assemblies)
    uint32_t colour = 0;  // 0xRRGGBBAA of the part's surface, 0 when the file gives none
    std::vector<int> occurrences;  // placed in this product, in the file's order
  };
  struct Occurrence {
    std::string label;  // the file's name (UTF-8), empty when it gives none
    int parent = -1;    // the product it is placed in
    int product = -1;   // the product it places
    // The placement in its parent, rows of a 3x4 matrix: x' = m[0]x + m[1]y + m[2]z + m[3]...
    double matrix[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  };

  std::vector<Product> products;
  std::vector<Occurrence> occurrences;
  std::vector<int> roots;  // products that nothing places, in the file's order
  std::vector<Mesh> shapes;
  // Said about the file while it was read (a part of it left out, say); the import still stands.
  std::vector<std::string> warnings;
  double deflection = 0.0;  // the linear deflection the meshes were made with (millimetres)
};

#endif
