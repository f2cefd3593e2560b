/*
 * Splits the container into its JSON and binary chunks, then turns each child of node 0 into one
 * or more placements. An instanced child has its attribute columns copied out of the binary chunk
 * and combined row by row, while a plain child carries its matrix in the JSON. Both routes end in
 * the same row-major form, so callers can compare them directly, and a final sort removes the
 * dependence on node order.
 */
#ifndef GlbUses_h
#define GlbUses_h

// Reads back the uses of a .glb as vorhost writes it: the root's children, each a mesh's
// instancing table (EXT_mesh_gpu_instancing: translation, rotation, scale, "_USE") or one node
// with its matrix and extras.use; each use as its pick ordinal, mesh and placement (rows of a
// 3x4 matrix, in the file's millimetres: the root's turn is left out), in the order of the
// ordinals.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace glbuses {

struct Use {
  long ordinal = -1;
  int mesh = -1;
  // Row-major: the translation sits at indices 3, 7 and 11.
  double matrix[12] = {};
  bool instanced = false;
};

struct Glb {
  nlohmann::json json;
  std::string bin;
  std::vector<Use> uses;
  long picks = -1;  // the root's extras.picks
  // Stays false when the header is too short, the magic differs or the JSON is not an object.
  bool read = false;
};

inline Glb Read(const std::string& glb) {
  Glb out;
  if (glb.size() < 20 || glb.compare(0, 4, "glTF") != 0) return out;
  uint32_t length = 0;
  std::memcpy(&length, glb.data() + 12, 4);
  // With exceptions off, a syntax error gives a discarded value, which the object test below
  // rejects.
  out.json = nlohmann::json::parse(glb.substr(20, length), nullptr, false);
  if (!out.json.is_object()) return out;
  if (glb.size() >= 28 + length) {
    uint32_t binLength = 0;
    std::memcpy(&binLength, glb.data() + 20 + length, 4);
    out.bin = glb.substr(28 + length, binLength);
  }
  const nlohmann::json& nodes = out.json["nodes"];
  const nlohmann::json& root = nodes[0];
  if (root.contains("extras")) out.picks = root["extras"].value("picks", -1L);
  auto floats = [&](long accessor, int size, std::vector<float>* values) {
    const nlohmann::json& a = out.json["accessors"][accessor];
    const nlohmann::json& view = out.json["bufferViews"][a["bufferView"].get<size_t>()];
    const size_t offset = view.value("byteOffset", 0ul) + a.value("byteOffset", 0ul);
    const size_t count = a["count"].get<size_t>() * size;
    // Resizing zero-fills, so a range that runs past the binary chunk leaves zeros instead of
    // reading outside it.
    values->resize(count);
    if (offset + count * 4 <= out.bin.size()) std::memcpy(values->data(), out.bin.data() + offset, count * 4);
  };
  for (const nlohmann::json& child : root["children"]) {
    const nlohmann::json& node = nodes[child.get<size_t>()];
    const int mesh = node["mesh"].get<int>();
    if (node.contains("extensions")) {
      const nlohmann::json& a = node["extensions"]["EXT_mesh_gpu_instancing"]["attributes"];
      std::vector<float> t, r, s, ordinals;
      floats(a["TRANSLATION"].get<long>(), 3, &t);
      floats(a["ROTATION"].get<long>(), 4, &r);
      if (a.contains("SCALE")) floats(a["SCALE"].get<long>(), 3, &s);
      floats(a["_USE"].get<long>(), 1, &ordinals);
      for (size_t i = 0; i < ordinals.size(); ++i) {
        Use use;
        uint32_t ordinal = 0;
        // The float's bits are the integer itself, so they are copied, not converted: ordinal 1 is
        // stored as about 1.4e-45, which a cast would turn into 0.
        std::memcpy(&ordinal, &ordinals[i], 4);
        use.ordinal = ordinal;
        use.mesh = mesh;
        use.instanced = true;
        const double x = r[i * 4], y = r[i * 4 + 1], z = r[i * 4 + 2], w = r[i * 4 + 3];
        const double rotation[3][3] = {
            {1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
            {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
            {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
        // Scale multiplies columns, so it applies before the rotation. Quaternion (0, 0, 0.7071,
        // 0.7071) with scale (2, 1, 1) gives a first column of about (0, 2, 0).
        for (int row = 0; row < 3; ++row) {
          for (int column = 0; column < 3; ++column)
            use.matrix[row * 4 + column] = rotation[row][column] * (s.empty() ? 1.0 : s[i * 3 + column]);
          use.matrix[row * 4 + 3] = t[i * 3 + row];
        }
        out.uses.push_back(use);
      }
    } else {
      Use use;
      use.mesh = mesh;
      use.ordinal = node["extras"]["use"].get<long>();
      // glTF stores matrices by column, so m[12], m[13] and m[14] become entries 3, 7 and 11.
      const std::vector<double> m = node["matrix"].get<std::vector<double>>();
      for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column) use.matrix[row * 4 + column] = m[column * 4 + row];
      out.uses.push_back(use);
    }
  }
  std::sort(out.uses.begin(), out.uses.end(),
            [](const Use& a, const Use& b) { return a.ordinal < b.ordinal; });
  out.read = true;
  return out;
}

}  // namespace glbuses

#endif
