/*
 * Writes a model as one binary glTF: a JSON chunk assembled from strings and a binary chunk of the
 * numbers it refers to. Write first stores each product's mesh, then walks the tree, composing
 * placements and sorting the uses by mesh. Decompose splits a placement into the translation,
 * rotation and scale that instancing needs; a placement it refuses becomes a node with a matrix.
 * The tables of the uses follow the meshes in the binary, and the JSON is put together last, when
 * the counts and offsets are known.
 */
#include "VORStepGlbWriter.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "VORStepModel.h"

namespace {

// The length of the UTF-8 character at text[at], or 0 when the bytes there are none.
size_t Utf8Length(const std::string& text, size_t at) {
  // The caller keeps at inside the text. Leads 0x80 to 0xC1 and from 0xF5 up start no character
  // and give 0.
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                  : lead >= 0xF0 && lead < 0xF5 ? 4 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k)
    if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return 0;
  // A one-byte character at the end has no second byte, so the lead stands in for it; the tests
  // below concern only leads of three and four bytes, where the second byte exists.
  const unsigned char second = static_cast<unsigned char>(text[at + 1 < text.size() ? at + 1 : at]);
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
      (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90))
    return 0;  // overlong, a surrogate, or beyond U+10FFFF
  return length;
}

// A JSON string of text; bytes that are no UTF-8 (a damaged file's) become U+FFFD, so that the
// JSON stays JSON.
void AppendJsonString(std::string* json, const std::string& text) {
  *json += '"';
  for (size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    const size_t length = Utf8Length(text, at);
    if (length == 0) {
      *json += "\xEF\xBF\xBD";
      // One byte forward, not a whole character: E2 82 41 gives two U+FFFD and then the letter A,
      // so a cut character does not swallow what follows it.
      ++at;
    } else if (c == '"' || c == '\\') {
      *json += '\\';
      *json += static_cast<char>(c);
      ++at;
    } else if (c < 0x20) {
      char escaped[8];
      // Six characters and the closing zero, within the eight of the buffer.
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      *json += escaped;
      ++at;
    } else {
      json->append(text, at, length);
      at += length;
    }
  }
  *json += '"';
}

// JSON has no NaN or infinity, so either is written as 0. Nine significant digits are enough to
// bring a float back unchanged.
void AppendNumber(std::string* json, double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", std::isfinite(value) ? value : 0.0);
  *json += text;
}

// Column-major 4x4 of a placement given as rows of a 3x4 matrix.
void AppendMatrix(std::string* json, const double* m) {
  *json += "\"matrix\":[";
  // The translation, m[3], m[7] and m[11], lands in places 12 to 14, followed by the 1 of the
  // bottom row that the 3x4 form leaves out.
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 4; ++row) {
      if (column || row) *json += ',';
      AppendNumber(json, row < 3 ? m[row * 4 + column] : (column == 3 ? 1.0 : 0.0));
    }
  *json += ']';
}

// parent * child, both rows of 3x4 matrices.
void Compose(const double* parent, const double* child, double* out) {
  // The missing bottom row counts as 0 0 0 1, so the parent's translation enters only the last
  // column. out must not overlap parent or child: they are still read after its first numbers are
  // written.
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 4; ++column) {
      double value = column == 3 ? parent[row * 4 + 3] : 0.0;
      for (int k = 0; k < 3; ++k) value += parent[row * 4 + k] * child[k * 4 + column];
      out[row * 4 + column] = value;
    }
}

// The sRGB curve undone, since glTF takes colour factors as linear values: 0.5 becomes about
// 0.214.
double Linear(double srgb) {
  return srgb <= 0.04045 ? srgb / 12.92 : std::pow((srgb + 0.055) / 1.055, 2.4);
}

// The numbers go in as they lie in memory. glTF wants them little-endian, so this counts on a host
// of that byte order.
template <typename T>
void AppendBytes(std::string* bin, const std::vector<T>& values) {
  bin->append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}

// Chunks of a GLB end on a multiple of four bytes, and the length in the header counts the
// padding: 13 bytes of data are stored, and announced, as 16. JSON is padded with spaces to stay
// valid JSON.
void AppendChunk(std::string* glb, const std::string& data, uint32_t type, char pad) {
  std::string chunk = data;
  while (chunk.size() % 4) chunk += pad;
  const uint32_t header[2] = {static_cast<uint32_t>(chunk.size()), type};
  glb->append(reinterpret_cast<const char*>(header), sizeof header);
  *glb += chunk;
}

}  // namespace

// Returns false with bytes empty when no use has a mesh to draw. A shortage of memory leaves as
// std::bad_alloc, which the caller has to catch.
bool VORStepGlbWriter::Write(const VORStepModel& model, std::string* bytes, std::string* error) {
  bytes->clear();
  std::string bin;
  std::string views;
  std::string accessors;
  std::string meshes;
  std::string materials;
  std::map<uint32_t, int> materialOf;
  // The glTF mesh of each product, -1 for one that gets none; the walk below uses the -1 to pass
  // over picks without geometry.
  std::vector<int> meshOf(model.products.size(), -1);
  int viewCount = 0;
  int accessorCount = 0;
  int meshCount = 0;
  // Call it before the data is appended, with bin.size() as offset. A target of 0 is left out of
  // the JSON, as for the tables of uses, which are neither vertices nor indices.
  auto addView = [&](size_t offset, size_t length, int target) {
    views += std::string(viewCount ? "," : "") +
             "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) +
             ",\"byteLength\":" + std::to_string(length) +
             (target ? ",\"target\":" + std::to_string(target) : std::string()) + "}";
    return viewCount++;
  };
  // A material per colour, made when first asked: ",\"material\":N", or nothing for none.
  auto materialFor = [&](uint32_t colour) -> std::string {
    if (!colour) return std::string();
    auto known = materialOf.find(colour);
    if (known == materialOf.end()) {
      // The map's size before the insertion is the place of the new material in the JSON array, as
      // both grow together.
      const int index = static_cast<int>(materialOf.size());
      known = materialOf.emplace(colour, index).first;
      materials +=
          std::string(index ? "," : "") + "{\"pbrMetallicRoughness\":{\"baseColorFactor\":[";
      for (int k = 0; k < 4; ++k) {
        // Red sits in the top byte and alpha in the lowest: 0xFF8000FF gives 1, about 0.216, 0 and
        // alpha 1. Alpha is a coverage, not a light value, and so skips Linear.
        const double channel = ((colour >> (24 - 8 * k)) & 0xFF) / 255.0;
        if (k) materials += ',';
        AppendNumber(&materials, k < 3 ? Linear(channel) : channel);
      }
      materials += "],\"metallicFactor\":0.1,\"roughnessFactor\":0.6}";
      if ((colour & 0xFF) < 0xFF) materials += ",\"alphaMode\":\"BLEND\"";
      materials += "}";
    }
    return ",\"material\":" + std::to_string(known->second);
  };
  // Each product's mesh once, whatever the number of its uses.
  for (size_t p = 0; p < model.products.size(); ++p) {
    const VORStepModel::Product& product = model.products[p];
    if (product.assembly || product.shape < 0) continue;
    const VORStepProductTables::Mesh& mesh = model.meshes[product.shape];
    if (mesh.indices.empty()) continue;
    const size_t vertices = mesh.positions.size() / 3;
    // The three arrays hold four-byte numbers, so each view starts on a multiple of four, as glTF
    // asks. 34962 marks vertex data, 34963 indices.
    const int positions = addView(bin.size(), mesh.positions.size() * 4, 34962);
    AppendBytes(&bin, mesh.positions);
    const int normals = addView(bin.size(), mesh.normals.size() * 4, 34962);
    AppendBytes(&bin, mesh.normals);
    const int indices = addView(bin.size(), mesh.indices.size() * 4, 34963);
    AppendBytes(&bin, mesh.indices);
    std::string box;
    // glTF requires the bounds of a POSITION accessor. The box holds its lowest corner in 0 to 2
    // and its highest in 3 to 5.
    box += ",\"min\":[";
    for (int k = 0; k < 3; ++k) {
      if (k) box += ',';
      AppendNumber(&box, mesh.box[k]);
    }
    box += "],\"max\":[";
    for (int k = 0; k < 3; ++k) {
      if (k) box += ',';
      AppendNumber(&box, mesh.box[k + 3]);
    }
    box += ']';
    accessors += std::string(accessorCount ? "," : "") +
                 "{\"bufferView\":" + std::to_string(positions) +
                 ",\"componentType\":5126,\"count\":" + std::to_string(vertices) +
                 ",\"type\":\"VEC3\"" + box + "},{\"bufferView\":" + std::to_string(normals) +
                 ",\"componentType\":5126,\"count\":" + std::to_string(vertices) +
                 ",\"type\":\"VEC3\"},{\"bufferView\":" + std::to_string(indices) +
                 ",\"componentType\":5125,\"count\":" + std::to_string(mesh.indices.size()) +
                 ",\"type\":\"SCALAR\"}";
    // The mesh's accessors are consecutive: positions at first, normals at first + 1, the whole
    // index list at first + 2. Accessors of runs come after them.
    const int first = accessorCount;
    accessorCount += 3;
    const std::string attributes = "{\"attributes\":{\"POSITION\":" + std::to_string(first) +
                                   ",\"NORMAL\":" + std::to_string(first + 1) + "},\"indices\":";
    std::string primitives;
    if (mesh.runs.empty()) {
      primitives = attributes + std::to_string(first + 2) + materialFor(product.colour) + "}";
    } else {
      // Colours inside the part: a primitive a run, its indices a stretch of the part's.
      size_t at = 0;
      for (const VORStepProductTables::Mesh::Run& run : mesh.runs) {
        // The offset counts from the start of the part's index view, in bytes: runs of 300 and 60
        // indices start at 0 and 1200. The runs must therefore lie in the order of the indices.
        accessors += ",{\"bufferView\":" + std::to_string(indices) +
                     ",\"byteOffset\":" + std::to_string(at * 4) +
                     ",\"componentType\":5125,\"count\":" + std::to_string(run.indices) +
                     ",\"type\":\"SCALAR\"}";
        if (!primitives.empty()) primitives += ',';
        primitives += attributes + std::to_string(accessorCount++) +
                      materialFor(run.colour ? run.colour : product.colour) + "}";
        at += run.indices;
      }
    }
    // Named as the file names the product; its path segment when the file gives no name.
    meshes += std::string(meshCount ? "," : "") + "{\"name\":";
    AppendJsonString(&meshes, product.label.empty() ? product.identifier : product.label);
    meshes += ",\"primitives\":[" + primitives + "]}";
    meshOf[p] = meshCount++;
  }

  // The uses of each mesh, in the order of their 3D picks: a table in the binary chunk, a row a
  // use (EXT_mesh_gpu_instancing), never a node of its own with its name. A use's pick ordinal
  // (the n-th 3D pick of the tree, with or without geometry) names it: the server gives the path
  // name of an ordinal when asked.
  std::vector<std::vector<VORStepGlbWriter::Use>> usesOf(meshCount);
  std::string nodes;
  std::string children;
  int nodeCount = 1;
  long picks = 0;
  long drawn = 0;
  std::vector<double> stack;  // the composed placement at each depth of the walk
  model.Visit([&](const VORStepModel::Walk& walk) {
    const size_t depth = walk.occurrences.size();
    // A parent must be visited before its children: its composed placement is then still at depth
    // - 1. Resizing keeps the entries of the shallower levels.
    stack.resize((depth + 1) * 12);
    static const double identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    if (depth == 0)
      std::memcpy(&stack[0], identity, sizeof identity);
    else
      Compose(&stack[(depth - 1) * 12], model.occurrences[walk.occurrences.back()].matrix,
              &stack[depth * 12]);
    // Tested after the composition, because the children of a row that is no pick still need its
    // placement.
    if (!model.Pickable(walk)) return true;
    // Counted before the test for a mesh: if the second of three picks has no geometry, the drawn
    // ones keep the ordinals 0 and 2.
    const long ordinal = picks++;
    const int product = depth == 0 ? model.roots[walk.root].product
                                   : model.occurrences[walk.occurrences.back()].product;
    if (meshOf[product] < 0) return true;
    ++drawn;
    VORStepGlbWriter::Use use;
    use.ordinal = static_cast<uint32_t>(ordinal);
    if (VORStepGlbWriter::Decompose(&stack[depth * 12], &use)) {
      usesOf[meshOf[product]].push_back(use);
      return true;
    }
    // A placement that no translation, rotation and scale give (a shear, a zero or a number that
    // is none): a node of its own with the whole matrix.
    nodes += ",{\"mesh\":" + std::to_string(meshOf[product]) + ",";
    AppendMatrix(&nodes, &stack[depth * 12]);
    nodes += ",\"extras\":{\"use\":" + std::to_string(ordinal) + "}}";
    // Node 0 is the root, so children are numbered from 1, and a count above 1 means that an
    // earlier child needs a comma after it. The node texts start with a comma themselves, as they
    // follow the root.
    if (nodeCount > 1) children += ',';
    children += std::to_string(nodeCount++);
    return true;
  });
  if (drawn == 0) {
    *error = "the model has no geometry";
    return false;
  }
  for (int m = 0; m < meshCount; ++m) {
    const std::vector<VORStepGlbWriter::Use>& uses = usesOf[m];
    if (uses.empty()) continue;
    // The scale table is left out when no use is scaled. One scaled or mirrored use brings it for
    // the whole mesh, because the instancing attributes must have equal counts.
    bool scaled = false;
    for (const VORStepGlbWriter::Use& use : uses)
      for (int k = 0; k < 3; ++k) scaled = scaled || std::fabs(use.scale[k] - 1.0f) > 1e-6f;
    std::vector<float> translations, rotations, scales;
    std::vector<uint32_t> ordinals;
    translations.reserve(uses.size() * 3);
    rotations.reserve(uses.size() * 4);
    ordinals.reserve(uses.size());
    for (const VORStepGlbWriter::Use& use : uses) {
      translations.insert(translations.end(), use.translation, use.translation + 3);
      rotations.insert(rotations.end(), use.rotation, use.rotation + 4);
      if (scaled) scales.insert(scales.end(), use.scale, use.scale + 3);
      ordinals.push_back(use.ordinal);
    }
    // Adds a view and an accessor over values of four bytes and returns the accessor's number. The
    // count is of uses, not of numbers: 5 uses have 15 translation floats and a count of 5.
    auto addTable = [&](const auto& values, const char* type, int componentType) {
      const int view = addView(bin.size(), values.size() * 4, 0);
      AppendBytes(&bin, values);
      accessors += ",{\"bufferView\":" + std::to_string(view) +
                   ",\"componentType\":" + std::to_string(componentType) +
                   ",\"count\":" + std::to_string(uses.size()) + ",\"type\":\"" + type + "\"}";
      return accessorCount++;
    };
    std::string attributes = "\"TRANSLATION\":" + std::to_string(addTable(translations, "VEC3", 5126));
    attributes += ",\"ROTATION\":" + std::to_string(addTable(rotations, "VEC4", 5126));
    if (scaled) attributes += ",\"SCALE\":" + std::to_string(addTable(scales, "VEC3", 5126));
    attributes += ",\"_USE\":" + std::to_string(addTable(ordinals, "SCALAR", 5125));
    nodes += ",{\"mesh\":" + std::to_string(m) +
             ",\"extensions\":{\"EXT_mesh_gpu_instancing\":{\"attributes\":{" + attributes +
             "}}}}";
    if (nodeCount > 1) children += ',';
    children += std::to_string(nodeCount++);
  }
  // Millimetres, Z up, to metres, Y up: x' = x, y' = z, z' = -y, scaled by 1/1000.
  static const double toGltf[12] = {0.001, 0, 0, 0, 0, 0, 0.001, 0, 0, -0.001, 0, 0};
  std::string json =
      "{\"asset\":{\"version\":\"2.0\",\"generator\":\"vorhost\"},\"scene\":0,"
      "\"extensionsUsed\":[\"EXT_mesh_gpu_instancing\"],"
      "\"extensionsRequired\":[\"EXT_mesh_gpu_instancing\"],"
      "\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"name\":";
  AppendJsonString(&json, model.name);
  json += ",";
  AppendMatrix(&json, toGltf);
  json += ",\"extras\":{\"picks\":" + std::to_string(picks) + "},\"children\":[" + children +
          "]}" + nodes + "],\"meshes\":[" + meshes +
          "],\"accessors\":[" + accessors + "],\"bufferViews\":[" + views +
          "],\"buffers\":[{\"byteLength\":" + std::to_string(bin.size()) + "}]";
  if (!materials.empty()) json += ",\"materials\":[" + materials + "]";
  json += "}";

  const uint32_t header[3] = {0x46546C67u, 2u, 0u};  // "glTF", version 2, length below
  bytes->append(reinterpret_cast<const char*>(header), sizeof header);
  AppendChunk(bytes, json, 0x4E4F534Au, ' ');  // "JSON"
  AppendChunk(bytes, bin, 0x004E4942u, '\0');  // "BIN"
  // The total length is known only now; it goes over the 0 written as the third number of the
  // header, at byte 8.
  const uint32_t length = static_cast<uint32_t>(bytes->size());
  std::memcpy(&(*bytes)[8], &length, sizeof length);
  return true;
}

// Fills translation, rotation and scale, but not the ordinal, which the caller sets. On false, use
// is left as it was.
bool VORStepGlbWriter::Decompose(const double* m, Use* use) {
  double axis[3][3];  // the columns of the linear part
  double scale[3];
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) axis[c][r] = m[r * 4 + c];
    scale[c] = std::sqrt(axis[c][0] * axis[c][0] + axis[c][1] * axis[c][1] + axis[c][2] * axis[c][2]);
    // Here c also serves as a row, to test the three numbers of the translation. A column near
    // zero is refused before the division by its length.
    if (!std::isfinite(scale[c]) || scale[c] < 1e-12 || !std::isfinite(m[c * 4 + 3])) return false;
    for (int r = 0; r < 3; ++r) axis[c][r] /= scale[c];
  }
  // The columns have unit length by now, so each product is the cosine of the angle between two of
  // them; one away from zero means a shear.
  for (int a = 0; a < 3; ++a)
    for (int b = a + 1; b < 3; ++b)
      if (std::fabs(axis[a][0] * axis[b][0] + axis[a][1] * axis[b][1] + axis[a][2] * axis[b][2]) >
          1e-6)
        return false;
  const double det = axis[0][0] * (axis[1][1] * axis[2][2] - axis[1][2] * axis[2][1]) -
                     axis[1][0] * (axis[0][1] * axis[2][2] - axis[0][2] * axis[2][1]) +
                     axis[2][0] * (axis[0][1] * axis[1][2] - axis[0][2] * axis[1][1]);
  // A quaternion cannot mirror, so the mirror moves into the scale. For a placement that flips z,
  // the scale becomes (-1, 1, 1) and the rotation a half turn about y.
  if (det < 0) {
    scale[0] = -scale[0];
    for (int r = 0; r < 3; ++r) axis[0][r] = -axis[0][r];
  }
  // R[r][c] = axis[c][r]; the quaternion of a rotation matrix, from its largest diagonal term.
  const double r00 = axis[0][0], r11 = axis[1][1], r22 = axis[2][2];
  const double r01 = axis[1][0], r10 = axis[0][1], r02 = axis[2][0], r20 = axis[0][2];
  const double r12 = axis[2][1], r21 = axis[1][2];
  double q[4];  // x, y, z, w
  const double trace = r00 + r11 + r22;
  // Each branch divides by a term that is well away from zero for its case; w alone would not do,
  // being 0 for a half turn. The identity has trace 3, so s is 0.25 and w is 1.
  if (trace > 0) {
    const double s = 0.5 / std::sqrt(trace + 1.0);
    q[3] = 0.25 / s;
    q[0] = (r21 - r12) * s;
    q[1] = (r02 - r20) * s;
    q[2] = (r10 - r01) * s;
  } else if (r00 > r11 && r00 > r22) {
    const double s = 2.0 * std::sqrt(1.0 + r00 - r11 - r22);
    q[3] = (r21 - r12) / s;
    q[0] = 0.25 * s;
    q[1] = (r01 + r10) / s;
    q[2] = (r02 + r20) / s;
  } else if (r11 > r22) {
    const double s = 2.0 * std::sqrt(1.0 + r11 - r00 - r22);
    q[3] = (r02 - r20) / s;
    q[0] = (r01 + r10) / s;
    q[1] = 0.25 * s;
    q[2] = (r12 + r21) / s;
  } else {
    const double s = 2.0 * std::sqrt(1.0 + r22 - r00 - r11);
    q[3] = (r10 - r01) / s;
    q[0] = (r02 + r20) / s;
    q[1] = (r12 + r21) / s;
    q[2] = 0.25 * s;
  }
  // Takes out the rounding left from the matrix, since glTF wants unit quaternions.
  const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  for (int k = 0; k < 4; ++k) use->rotation[k] = static_cast<float>(q[k] / length);
  for (int k = 0; k < 3; ++k) {
    use->translation[k] = static_cast<float>(m[k * 4 + 3]);
    use->scale[k] = static_cast<float>(scale[k]);
  }
  return true;
}
