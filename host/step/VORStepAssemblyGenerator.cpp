#include "VORStepAssemblyGenerator.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;
const double kLeafPitch = 30;  // wider than the largest part, so that neighbours never touch
const long long kMaxLeaves = 1000000000LL;
const int kMaxDepth = 1000000;
const int kMaxLevels = 62;  // 2^62 leaves still fit a long long

// Entities go out in the order they are made, each after everything it refers to, through a
// buffer of its own: fprintf per token would cost more than the rest of the work.
class Out {
 public:
  explicit Out(std::FILE* file) : _file(file) { _buffer.reserve(kFlushAt + 4096); }

  long long Begin() {
    const long long id = _next++;
    Put("#");
    Int(id);
    Put("=");
    return id;
  }
  void End() {
    Put(";\n");
    Spill();
  }
  // A whole entity whose only parameters between head and tail are references, comma-separated:
  // Entity("LINE('',", {point, vector}, ")") writes "#n=LINE('',#p,#v);".
  long long Entity(const char* head, std::initializer_list<long long> refs, const char* tail) {
    return Entity(head, refs.begin(), refs.size(), tail);
  }
  long long Entity(const char* head, const long long* refs, size_t count, const char* tail) {
    const long long id = Begin();
    Put(head);
    for (size_t i = 0; i < count; ++i) {
      if (i) Put(",");
      Ref(refs[i]);
    }
    Put(tail);
    End();
    return id;
  }
  // Writes the buffer out once it is full: a long list of references needs no more memory.
  void Spill() {
    if (_buffer.size() >= kFlushAt) Flush();
  }
  void Put(const char* text) { _buffer.append(text); }
  void Put(const std::string& text) { _buffer.append(text); }
  void Ref(long long id) {
    Put("#");
    Int(id);
  }
  void Int(long long value) {
    char digits[24];
    int n = 0;
    const bool negative = value < 0;
    unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(value)
                                    : static_cast<unsigned long long>(value);
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
    if (negative) _buffer.push_back('-');
    while (n) _buffer.push_back(digits[--n]);
  }
  // A STEP real always has a point: "30.", "0.5", "1.E-07".
  void Real(double value) {
    if (value == 0) value = 0;  // no "-0."
    if (std::fabs(value) < 1e15 && value == std::floor(value)) {
      Int(static_cast<long long>(value));
      Put(".");
      return;
    }
    char text[40];
    std::snprintf(text, sizeof text, "%.15G", value);
    char* exponent = std::strchr(text, 'E');
    if (!std::strchr(text, '.')) {
      if (exponent) {
        std::memmove(exponent + 1, exponent, std::strlen(exponent) + 1);
        *exponent = '.';
      } else {
        std::strcat(text, ".");
      }
    }
    Put(text);
  }
  void Triple(double x, double y, double z) {
    Put("(");
    Real(x);
    Put(",");
    Real(y);
    Put(",");
    Real(z);
    Put(")");
  }
  bool Flush() {
    if (!_buffer.empty() && std::fwrite(_buffer.data(), 1, _buffer.size(), _file) != _buffer.size())
      _failed = true;
    _bytes += static_cast<long long>(_buffer.size());
    _buffer.clear();
    return !_failed;
  }
  long long Bytes() const { return _bytes; }
  bool Failed() const { return _failed; }

 private:
  static const size_t kFlushAt = 1 << 20;
  std::FILE* _file;
  std::string _buffer;
  long long _next = 1;
  long long _bytes = 0;
  bool _failed = false;
};

// UTF-8 text as the inside of a STEP string: printable ASCII as it is (a quote or a backslash
// doubled), each run of other characters as \X2\ and four hex digits each or, beyond UCS-2, as
// \X4\ and eight, closed by \X0\. A long text is broken after every 72 characters, outside
// escapes, as writers keep lines short: the line ends are no part of the string. The text is the
// generator's own, valid UTF-8.
std::string StepText(const std::string& utf8) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  int run = 0;  // the escape open: 0 none, else 2 or 4
  size_t lineStart = 0;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    const int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    unsigned long code = length == 1 ? c : c & (0x3F >> (length - 1));
    for (int k = 1; k < length && i + k < utf8.size(); ++k)
      code = code << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += length;
    const int wanted = code >= 0x20 && code < 0x7F ? 0 : code > 0xFFFF ? 4 : 2;
    if (wanted != run && run) out += "\\X0\\";
    if (!wanted && out.size() - lineStart >= 72) {
      out += '\n';
      lineStart = out.size();
    }
    if (wanted != run && wanted) out += wanted == 2 ? "\\X2\\" : "\\X4\\";
    run = wanted;
    if (!wanted) {
      if (c == '\'' || c == '\\') out += static_cast<char>(c);
      out += static_cast<char>(c);
      continue;
    }
    for (int digit = wanted * 2 - 1; digit >= 0; --digit) out += kHex[code >> (4 * digit) & 0xF];
  }
  if (run) out += "\\X0\\";
  return out;
}

// The entities every representation shares: one context, one origin, the unrotated axes.
struct Common {
  long long productContext, definitionContext, geometryContext;
  long long zDirection, xDirection, origin;
};

long long Point(Out& out, double x, double y, double z) {
  const long long id = out.Begin();
  out.Put("CARTESIAN_POINT('',");
  out.Triple(x, y, z);
  out.Put(")");
  out.End();
  return id;
}

long long Direction(Out& out, double x, double y, double z) {
  const long long id = out.Begin();
  out.Put("DIRECTION('',");
  out.Triple(x, y, z);
  out.Put(")");
  out.End();
  return id;
}

long long Axis(Out& out, long long point, long long z, long long x) {
  return out.Entity("AXIS2_PLACEMENT_3D('',", {point, z, x}, ")");
}

long long Line(Out& out, long long point, double dx, double dy, double dz) {
  const long long vector = out.Entity("VECTOR('',", {Direction(out, dx, dy, dz)}, ",1.)");
  return out.Entity("LINE('',", {point, vector}, ")");
}

long long EdgeCurve(Out& out, long long from, long long to, long long curve) {
  return out.Entity("EDGE_CURVE('',", {from, to, curve}, ",.T.)");
}

long long VertexPoint(Out& out, long long point) {
  return out.Entity("VERTEX_POINT('',", {point}, ")");
}

// A face on 'surface' bounded by one loop of edges, each used forward or reversed.
long long Face(Out& out, long long surface, bool sameSense, const long long* edges,
               const bool* forward, int count) {
  std::vector<long long> oriented(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    oriented[i] = out.Entity("ORIENTED_EDGE('',*,*,", {edges[i]}, forward[i] ? ",.T.)" : ",.F.)");
  const long long loop = out.Entity("EDGE_LOOP('',(", oriented.data(), oriented.size(), "))");
  const long long bound = out.Entity("FACE_OUTER_BOUND('',", {loop}, ",.T.)");
  const long long id = out.Begin();
  out.Put("ADVANCED_FACE('',(");
  out.Ref(bound);
  out.Put("),");
  out.Ref(surface);
  out.Put(sameSense ? ",.T.)" : ",.F.)");
  out.End();
  return id;
}

long long Plane(Out& out, long long point, double nx, double ny, double nz, double rx, double ry,
                double rz) {
  const long long axis = Axis(out, point, Direction(out, nx, ny, nz), Direction(out, rx, ry, rz));
  return out.Entity("PLANE('',", {axis}, ")");
}

long long Solid(Out& out, const std::vector<long long>& faces) {
  const long long shell = out.Entity("CLOSED_SHELL('',(", faces.data(), faces.size(), "))");
  return out.Entity("MANIFOLD_SOLID_BREP('',", {shell}, ")");
}

// A box from the origin to (dx, dy, dz): corner i is at x if bit 0, y if bit 1, z if bit 2.
// Its faces' ids go to *faces when given: bottom, top, then the four sides.
long long Box(Out& out, double dx, double dy, double dz, std::vector<long long>* faceIds = nullptr) {
  long long points[8], vertices[8];
  for (int i = 0; i < 8; ++i) {
    points[i] = Point(out, i & 1 ? dx : 0, i & 2 ? dy : 0, i & 4 ? dz : 0);
    vertices[i] = VertexPoint(out, points[i]);
  }
  // The twelve edges, each from its lower corner to the one that differs by one bit.
  static const int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                    {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  long long edges[12];
  for (int e = 0; e < 12; ++e) {
    const int a = kEdges[e][0], b = kEdges[e][1];
    const int bit = a ^ b;
    const long long line = Line(out, points[a], bit == 1, bit == 2, bit == 4);
    edges[e] = EdgeCurve(out, vertices[a], vertices[b], line);
  }
  // Each face's corners counter-clockwise seen from outside, and its outward normal.
  static const int kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                   {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  static const double kNormals[6][3] = {{0, 0, -1}, {0, 0, 1},  {0, -1, 0},
                                        {0, 1, 0},  {-1, 0, 0}, {1, 0, 0}};
  std::vector<long long> faces;
  for (int f = 0; f < 6; ++f) {
    long long loop[4];
    bool forward[4];
    for (int i = 0; i < 4; ++i) {
      const int a = kFaces[f][i], b = kFaces[f][(i + 1) % 4];
      for (int e = 0; e < 12; ++e) {
        if (kEdges[e][0] == a && kEdges[e][1] == b) {
          loop[i] = edges[e];
          forward[i] = true;
        } else if (kEdges[e][0] == b && kEdges[e][1] == a) {
          loop[i] = edges[e];
          forward[i] = false;
        }
      }
    }
    const double* n = kNormals[f];
    // Any direction in the plane does for the reference: the normal's components turned.
    const long long plane = Plane(out, points[kFaces[f][0]], n[0], n[1], n[2], std::fabs(n[1]),
                                  std::fabs(n[2]), std::fabs(n[0]));
    faces.push_back(Face(out, plane, true, loop, forward, 4));
  }
  if (faceIds) *faceIds = faces;
  return Solid(out, faces);
}

// A cylinder of the given radius and height on the z axis, base at the origin: two circles and
// the seam between them, as Open CASCADE itself writes one.
long long Cylinder(Out& out, const Common& common, double radius, double height) {
  const long long top = Point(out, 0, 0, height);
  const long long topAxis = Axis(out, top, common.zDirection, common.xDirection);
  long long circles[2];
  const long long centres[2] = {common.origin, topAxis};
  for (int i = 0; i < 2; ++i) {
    circles[i] = out.Begin();
    out.Put("CIRCLE('',");
    out.Ref(centres[i]);
    out.Put(",");
    out.Real(radius);
    out.Put(")");
    out.End();
  }
  long long vertices[2], points[2];
  for (int i = 0; i < 2; ++i) {
    points[i] = Point(out, radius, 0, i ? height : 0);
    vertices[i] = VertexPoint(out, points[i]);
  }
  const long long bottomEdge = EdgeCurve(out, vertices[0], vertices[0], circles[0]);
  const long long topEdge = EdgeCurve(out, vertices[1], vertices[1], circles[1]);
  const long long seam = EdgeCurve(out, vertices[0], vertices[1], Line(out, points[0], 0, 0, 1));
  const long long side = out.Begin();
  out.Put("CYLINDRICAL_SURFACE('',");
  out.Ref(common.origin);
  out.Put(",");
  out.Real(radius);
  out.Put(")");
  out.End();
  // Around the side in (angle, height): the bottom circle, up the seam, the top circle back, down.
  const long long sideEdges[4] = {bottomEdge, seam, topEdge, seam};
  const bool sideForward[4] = {true, true, false, false};
  std::vector<long long> faces;
  faces.push_back(Face(out, side, true, sideEdges, sideForward, 4));
  const long long topPlane = out.Entity("PLANE('',", {topAxis}, ")");
  const bool forward = true, reversed = false;
  faces.push_back(Face(out, topPlane, true, &topEdge, &forward, 1));
  // The base: the plane's normal points up, into the solid, so the face is the reverse sense.
  const long long bottomPlane = out.Entity("PLANE('',", {common.origin}, ")");
  faces.push_back(Face(out, bottomPlane, false, &bottomEdge, &reversed, 1));
  return Solid(out, faces);
}

// A rectangle from the origin to (dx, dy) in the plane z = 0, facing +z: one face in one open
// shell of a shell-based surface model, as tools write a sheet.
long long Rectangle(Out& out, const Common& common, double dx, double dy) {
  const double corners[4][2] = {{0, 0}, {dx, 0}, {dx, dy}, {0, dy}};
  long long points[4], vertices[4];
  for (int i = 0; i < 4; ++i) {
    points[i] = Point(out, corners[i][0], corners[i][1], 0);
    vertices[i] = VertexPoint(out, points[i]);
  }
  // Counter-clockwise seen from +z, each edge from its corner to the next.
  long long edges[4];
  for (int i = 0; i < 4; ++i) {
    const int next = (i + 1) % 4;
    const double ux = corners[next][0] - corners[i][0], uy = corners[next][1] - corners[i][1];
    const double length = std::sqrt(ux * ux + uy * uy);
    edges[i] = EdgeCurve(out, vertices[i], vertices[next],
                         Line(out, points[i], ux / length, uy / length, 0));
  }
  const bool forward[4] = {true, true, true, true};
  const long long plane = out.Entity("PLANE('',", {common.origin}, ")");
  const long long face = Face(out, plane, true, edges, forward, 4);
  const long long shell = out.Entity("OPEN_SHELL('',(", {face}, "))");
  return out.Entity("SHELL_BASED_SURFACE_MODEL('',(", {shell}, "))");
}

// PRODUCT .. PRODUCT_DEFINITION_SHAPE of one product; gives its product definition, and its
// product definition shape through *shape.
long long Product(Out& out, const Common& common, const std::string& name, long long* shape) {
  const std::string text = StepText(name);
  const long long product = out.Begin();
  out.Put("PRODUCT('");
  out.Put(text);
  out.Put("','");
  out.Put(text);
  out.Put("','',(");
  out.Ref(common.productContext);
  out.Put("))");
  out.End();
  const long long formation = out.Entity("PRODUCT_DEFINITION_FORMATION('','',", {product}, ")");
  const long long definition =
      out.Entity("PRODUCT_DEFINITION('design','',", {formation, common.definitionContext}, ")");
  *shape = out.Entity("PRODUCT_DEFINITION_SHAPE('','',", {definition}, ")");
  return definition;
}

void ShapeDefinition(Out& out, long long shape, long long representation) {
  out.Entity("SHAPE_DEFINITION_REPRESENTATION(", {shape, representation}, ")");
}

long long Columns(long long children) {
  long long columns = static_cast<long long>(std::sqrt(static_cast<double>(children)));
  while (columns * columns < children) ++columns;
  while (columns > 1 && (columns - 1) * (columns - 1) >= children) --columns;
  return columns < 1 ? 1 : columns;
}

// One level of assemblies: 'count' products sharing 'slots' children, assembly j the slots
// [j * per, min((j + 1) * per, slots)); slot s is the level below's product s mod its count.
struct Level {
  long long count;
  long long slots;
  long long per;
};

// A name made kLongName characters long (UTF-8 characters, not bytes), its start kept: unique
// as the short one is.
std::string Lengthened(std::string name) {
  static const char kFill[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  name += '-';
  size_t characters = 0;
  for (unsigned char c : name) characters += (c & 0xC0) != 0x80;
  for (size_t i = 0; characters < VORStepAssemblyGenerator::kLongName; ++i, ++characters)
    name += kFill[i % (sizeof kFill - 1)];
  return name;
}

}  // namespace

std::string VORStepAssemblyGenerator::PartName(long long index) const {
  const bool unicode = _options.names == kUnicodeNames || _options.names == kLongUnicodeNames;
  // Two-byte Latin and Cyrillic, three-byte CJK, and a character beyond UCS-2.
  static const char* const kBases[] = {"Träger-", "Болт-", "部品-", "Nut🔩-"};
  const char* prefix = unicode                       ? kBases[index % 4]
                       : _options.shape == kBox      ? "Box-"
                       : _options.shape == kCylinder ? "Cyl-"
                                                     : "Face-";
  const std::string name = prefix + std::to_string(index + 1);
  return _options.names >= kLongNames ? Lengthened(name) : name;
}

std::string VORStepAssemblyGenerator::AssemblyName(int level, long long index) const {
  if (level == 0) return "Root";
  const bool unicode = _options.names == kUnicodeNames || _options.names == kLongUnicodeNames;
  const std::string name =
      (unicode ? "Сборка-" : "Asm-") + std::to_string(level) + "-" + std::to_string(index + 1);
  return _options.names >= kLongNames ? Lengthened(name) : name;
}

VORStepAssemblyGenerator::VORStepAssemblyGenerator(const Options& options) : _options(options) {}

HRESULT VORStepAssemblyGenerator::Check(std::string* error) const {
  const Options& o = _options;
  const char* problem = nullptr;
  if ((o.layout == kTree || o.layout == kWide) && (o.parts < 1 || o.parts > kMaxLeaves))
    problem = "parts must be from 1 to 1000000000";
  else if (o.layout == kTree && (o.products < 1 || o.products > o.parts))
    problem = "products must be from 1 to the number of parts";
  else if ((o.layout == kTree || o.layout == kChain) && (o.depth < 0 || o.depth > kMaxDepth))
    problem = "depth must be from 0 to 1000000";
  else if (o.layout == kChain && o.depth < 1)
    problem = "a chain needs a depth of 1 or more";
  else if (o.layout == kTree && o.perAssembly < 1)
    problem = "parts to an assembly must be 1 or more";
  else if (o.layout == kDiamond && (o.levels < 1 || o.levels > kMaxLevels))
    problem = "diamond levels must be from 1 to 62";
  else if (o.colours < 0 || o.colours > 1000000)
    problem = "colours must be from 0 to 1000000";
  else if (o.layout < kTree || o.layout > kWide || o.shape < kBox || o.shape > kFace ||
           o.names < kPlainNames || o.names > kLongUnicodeNames)
    problem = "no such layout, shape or names";
  if (!problem) return S_OK;
  if (error) *error = problem;
  return E_FAIL;
}

HRESULT VORStepAssemblyGenerator::Count(Summary* summary, std::string* error) const {
  if (FAILED(Check(error))) return E_FAIL;
  const Options& o = _options;
  Summary s;
  switch (o.layout) {
    case kTree: {
      s.partProducts = o.products;
      s.leaves = o.parts;
      // Lowest level first: each groups perAssembly of the one below.
      long long below = o.parts;
      s.components = o.parts;
      for (int level = o.depth; level >= 1; --level) {
        below = (below + o.perAssembly - 1) / o.perAssembly;
        s.products += below;
        s.components += below;
      }
      s.products += 1 + s.partProducts;
      break;
    }
    case kChain:
      s.partProducts = 1;
      s.leaves = 1;
      s.components = o.depth + 1;
      s.products = o.depth + 2;
      break;
    case kDiamond:
      s.partProducts = 1;
      s.leaves = 1LL << o.levels;
      s.components = 2LL * o.levels;
      s.products = o.levels + 1;
      break;
    case kWide:
      s.partProducts = 1;
      s.leaves = o.parts;
      s.components = o.parts;
      s.products = 2;
      break;
  }
  if (summary) *summary = s;
  return S_OK;
}

void VORStepAssemblyGenerator::Colour(int index, int count, double rgb[3]) {
  // Hues around the wheel, evenly spread over the colours used, fairly bright and saturated.
  const double hue = count > 0 ? 6.0 * (index % count) / count : 0;
  const double value = 0.9, saturation = 0.65;
  const double chroma = value * saturation;
  const double x = chroma * (1 - std::fabs(std::fmod(hue, 2.0) - 1));
  const double m = value - chroma;
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(hue)) {
    case 0:
      r = chroma, g = x;
      break;
    case 1:
      r = x, g = chroma;
      break;
    case 2:
      g = chroma, b = x;
      break;
    case 3:
      g = x, b = chroma;
      break;
    case 4:
      r = x, b = chroma;
      break;
    default:
      r = chroma, b = x;
      break;
  }
  rgb[0] = r + m;
  rgb[1] = g + m;
  rgb[2] = b + m;
}

HRESULT VORStepAssemblyGenerator::Write(const char* filePath, Summary* summary,
                                        std::string* error) const {
  if (!filePath || !*filePath) {
    if (error) *error = "no file to write";
    return E_FAIL;
  }
  Summary counts;
  if (FAILED(Count(&counts, error))) return E_FAIL;
  const Options& o = _options;

  // The levels of assemblies, root first, and the parts below the last.
  std::vector<Level> levels;
  long long partProducts = 1;
  std::FILE* file = nullptr;
  try {
    switch (o.layout) {
      case kTree: {
        partProducts = o.products;
        std::vector<long long> counts(static_cast<size_t>(o.depth) + 2);
        counts[o.depth + 1] = o.parts;  // slots of the lowest level
        for (int level = o.depth; level >= 1; --level)
          counts[level] = (counts[level + 1] + o.perAssembly - 1) / o.perAssembly;
        counts[0] = 1;
        for (int level = 0; level <= o.depth; ++level)
          levels.push_back({counts[level], counts[level + 1], 0});
        break;
      }
      case kChain:
        levels.assign(static_cast<size_t>(o.depth) + 1, Level{1, 1, 0});
        break;
      case kDiamond:
        levels.assign(static_cast<size_t>(o.levels), Level{1, 2, 0});
        break;
      case kWide:
        levels.push_back({1, o.parts, 0});
        break;
    }
    for (Level& level : levels) level.per = (level.slots + level.count - 1) / level.count;

    file = std::fopen(filePath, "wb");
    if (!file) {
      if (error) *error = std::string(filePath) + ": " + std::strerror(errno);
      return E_FAIL;
    }
    Out out(file);
    out.Put(
        "ISO-10303-21;\nHEADER;\n"
        "FILE_DESCRIPTION(('generated assembly'),'2;1');\n"
        "FILE_NAME('generated assembly','2000-01-01T00:00:00',(''),(''),"
        "'VORStepAssemblyGenerator','VORStepAssemblyGenerator','');\n"
        "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\nENDSEC;\nDATA;\n");
    Common common;
    const long long application = out.Begin() + 1;
    out.Put("APPLICATION_PROTOCOL_DEFINITION('international standard','automotive_design',2000,");
    out.Ref(application);
    out.Put(")");
    out.End();
    out.Begin();
    out.Put("APPLICATION_CONTEXT('core data for automotive mechanical design processes')");
    out.End();
    common.productContext = out.Entity("PRODUCT_CONTEXT('',", {application}, ",'mechanical')");
    common.definitionContext =
        out.Entity("PRODUCT_DEFINITION_CONTEXT('part definition',", {application}, ",'design')");
    const long long length = out.Begin();
    out.Put("( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.) )");
    out.End();
    const long long angle = out.Begin();
    out.Put("( NAMED_UNIT(*) PLANE_ANGLE_UNIT() SI_UNIT($,.RADIAN.) )");
    out.End();
    const long long solidAngle = out.Begin();
    out.Put("( NAMED_UNIT(*) SI_UNIT($,.STERADIAN.) SOLID_ANGLE_UNIT() )");
    out.End();
    const long long uncertainty = out.Begin();
    out.Put("UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-07),");
    out.Ref(length);
    out.Put(",'distance_accuracy_value','confusion accuracy')");
    out.End();
    common.geometryContext = out.Begin();
    out.Put("( GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((");
    out.Ref(uncertainty);
    out.Put(")) GLOBAL_UNIT_ASSIGNED_CONTEXT((");
    out.Ref(length);
    out.Put(",");
    out.Ref(angle);
    out.Put(",");
    out.Ref(solidAngle);
    out.Put(")) REPRESENTATION_CONTEXT('Context #1','3D Context with UNIT and UNCERTAINTY') )");
    out.End();
    const long long zero = Point(out, 0, 0, 0);
    common.zDirection = Direction(out, 0, 0, 1);
    common.xDirection = Direction(out, 1, 0, 0);
    common.origin = Axis(out, zero, common.zDirection, common.xDirection);

    // One presentation style a colour, shared by every part that carries it.
    std::vector<long long> styles;
    for (int c = 0; c < o.colours; ++c) {
      double rgb[3];
      Colour(c, o.colours, rgb);
      long long id = out.Begin();
      out.Put("COLOUR_RGB('',");
      out.Real(rgb[0]);
      out.Put(",");
      out.Real(rgb[1]);
      out.Put(",");
      out.Real(rgb[2]);
      out.Put(")");
      out.End();
      static const char* const kStyleChain[] = {
          "FILL_AREA_STYLE_COLOUR('',#)",  "FILL_AREA_STYLE('',(#))",
          "SURFACE_STYLE_FILL_AREA(#)",    "SURFACE_SIDE_STYLE('',(#))",
          "SURFACE_STYLE_USAGE(.BOTH.,#)", "PRESENTATION_STYLE_ASSIGNMENT((#))"};
      for (const char* entity : kStyleChain) {
        const long long previous = id;
        id = out.Begin();
        const char* hash = std::strchr(entity, '#');
        out.Put(std::string(entity, hash));
        out.Ref(previous);
        out.Put(hash + 1);
        out.End();
      }
      styles.push_back(id);
    }

    // The parts, then each level of assemblies from the lowest up: what an assembly places is
    // written before it, so only the level below's ids are kept.
    std::vector<long long> definitions, representations;
    for (long long p = 0; p < partProducts; ++p) {
      long long shape = 0;
      definitions.push_back(Product(out, common, PartName(p), &shape));
      const double dx = 10 + 2 * (p % 5), dy = 10 + 2 * (p / 5 % 5);
      std::vector<long long> faces;
      const long long solid = o.shape == kBox ? Box(out, dx, dy, 6 + 4 * (p % 3), &faces)
                              : o.shape == kFace
                                  ? Rectangle(out, common, dx, dy)
                                  : Cylinder(out, common, 4 + p % 5, 8 + 2 * (p % 7));
      const long long representation = out.Begin();
      out.Put(o.shape == kFace ? "MANIFOLD_SURFACE_SHAPE_REPRESENTATION('',("
                               : "ADVANCED_BREP_SHAPE_REPRESENTATION('',(");
      out.Ref(common.origin);
      out.Put(",");
      out.Ref(solid);
      out.Put("),");
      out.Ref(common.geometryContext);
      out.Put(")");
      out.End();
      representations.push_back(representation);
      ShapeDefinition(out, shape, representation);
      if (!styles.empty()) {
        // The solid's colour, or each face's: the top face the next colour.
        std::vector<std::pair<long long, long long>> items;  // (style, item)
        if (o.faceColours && o.shape == kBox)
          for (size_t f = 0; f < faces.size(); ++f)
            items.emplace_back(styles[(p + (f == 1 ? 1 : 0)) % o.colours], faces[f]);
        else
          items.emplace_back(styles[p % o.colours], solid);
        std::vector<long long> styled;
        for (const auto& item : items) {
          styled.push_back(out.Begin());
          out.Put("STYLED_ITEM('color',(");
          out.Ref(item.first);
          out.Put("),");
          out.Ref(item.second);
          out.Put(")");
          out.End();
        }
        out.Begin();
        out.Put("MECHANICAL_DESIGN_GEOMETRIC_PRESENTATION_REPRESENTATION('',(");
        for (size_t i = 0; i < styled.size(); ++i) {
          if (i) out.Put(",");
          out.Ref(styled[i]);
        }
        out.Put("),");
        out.Ref(common.geometryContext);
        out.Put(")");
        out.End();
      }
      if (out.Failed()) break;
    }

    double pitch = kLeafPitch;
    std::vector<long long> levelDefinitions, levelRepresentations;
    for (size_t l = levels.size(); l-- > 0 && !out.Failed();) {
      const Level& level = levels[l];
      const long long below = static_cast<long long>(definitions.size());
      const long long columns = Columns(level.per);
      levelDefinitions.clear();
      levelRepresentations.clear();
      for (long long j = 0; j < level.count; ++j) {
        long long shape = 0;
        const long long definition =
            Product(out, common, AssemblyName(static_cast<int>(l), j), &shape);
        const long long first = j * level.per;
        const long long end = std::min(first + level.per, level.slots);
        // The children's placements, at a constant stride, so the list below needs no memory.
        long long firstAxis = 0, stride = 0;
        for (long long s = first; s < end; ++s) {
          const long long t = s - first;
          const long long point = Point(out, static_cast<double>(t % columns) * pitch,
                                        static_cast<double>(t / columns) * pitch, 0);
          long long axis;
          if (o.rotate) {
            const double theta = kPi / 6 * static_cast<double>(t % 12);
            const double phi = kPi / 12 * static_cast<double>(t % 3);
            const long long z = Direction(out, std::sin(phi) * std::sin(theta),
                                          -std::sin(phi) * std::cos(theta), std::cos(phi));
            const long long x = Direction(out, std::cos(theta), std::sin(theta), 0);
            axis = Axis(out, point, z, x);
          } else {
            axis = Axis(out, point, common.zDirection, common.xDirection);
          }
          if (s == first) firstAxis = axis;
          stride = axis - point + 1;
        }
        const long long representation = out.Begin();
        out.Put("SHAPE_REPRESENTATION('',(");
        out.Ref(common.origin);
        for (long long s = first; s < end; ++s) {
          out.Put(",");
          out.Ref(firstAxis + (s - first) * stride);
          out.Spill();
        }
        out.Put("),");
        out.Ref(common.geometryContext);
        out.Put(")");
        out.End();
        ShapeDefinition(out, shape, representation);
        for (long long s = first; s < end; ++s) {
          const long long child = s % below;
          const long long transformation =
              out.Entity("ITEM_DEFINED_TRANSFORMATION('','',",
                         {common.origin, firstAxis + (s - first) * stride}, ")");
          const long long relationship = out.Begin();
          out.Put("( REPRESENTATION_RELATIONSHIP('','',");
          out.Ref(representations[child]);
          out.Put(",");
          out.Ref(representation);
          out.Put(") REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(");
          out.Ref(transformation);
          out.Put(") SHAPE_REPRESENTATION_RELATIONSHIP() )");
          out.End();
          const long long usage = out.Begin();
          out.Put("NEXT_ASSEMBLY_USAGE_OCCURRENCE('");
          out.Int(s - first + 1);
          out.Put("','");
          out.Put(StepText(l + 1 < levels.size() ? AssemblyName(static_cast<int>(l) + 1, child)
                                                 : PartName(child)));
          out.Put(".");
          out.Int(s / below + 1);  // its uses in the whole level: unique in the file
          out.Put("','',");
          out.Ref(definition);
          out.Put(",");
          out.Ref(definitions[child]);
          out.Put(",$)");
          out.End();
          const long long placement = out.Entity("PRODUCT_DEFINITION_SHAPE('','',", {usage}, ")");
          out.Entity("CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(", {relationship, placement}, ")");
        }
        levelDefinitions.push_back(definition);
        levelRepresentations.push_back(representation);
      }
      definitions.swap(levelDefinitions);
      representations.swap(levelRepresentations);
      pitch *= static_cast<double>(columns);
    }
    out.Put("ENDSEC;\nEND-ISO-10303-21;\n");
    const bool written = out.Flush();
    const bool closed = std::fclose(file) == 0;
    file = nullptr;
    if (!written || !closed) {
      if (error) *error = std::string(filePath) + ": could not write it: " + std::strerror(errno);
      std::remove(filePath);
      return E_FAIL;
    }
    counts.bytes = out.Bytes();
  } catch (const std::bad_alloc&) {
    if (file) {
      std::fclose(file);
      std::remove(filePath);
    }
    if (error) *error = std::string(filePath) + ": out of memory";
    return E_FAIL;
  }
  if (summary) *summary = counts;
  return S_OK;
}
