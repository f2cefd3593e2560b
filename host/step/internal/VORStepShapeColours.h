#ifndef VORStepShapeColours_h
#define VORStepShapeColours_h

#include <cstdint>
#include <unordered_map>

// Colours the file gives inside a part (a face, a shell, a solid), keyed by the address of the
// shape's TopoDS_TShape, as 0xRRGGBBAA: what the reader finds and the mesher paints the part's
// triangles with. A colour on the part's own shape is the product's (Product::colour).
using VORStepShapeColours = std::unordered_map<const void*, uint32_t>;

#endif
