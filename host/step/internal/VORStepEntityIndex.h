#ifndef VORStepEntityIndex_h
#define VORStepEntityIndex_h

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The entities of a STEP exchange file (ISO 10303-21) as the file's bytes hold them: entity
// number -> type and the byte range of its parameters, made by a lexer of the project's own in
// one pass over the bytes, the data section cut into pieces at entity boundaries and the pieces
// scanned in parallel. Nothing is parsed into values here (VORStepParameters does that for the
// entities a reader asks for). The bytes are borrowed: they must outlive the index.
//
// Hostile input: every read is bounded by the bytes given, numbers are checked for overflow,
// parentheses nest at most kMaxDepth deep, and nothing recurses. A file that does not follow the
// format (or does what the index does not follow: several data sections, an entity number given
// twice) is refused with *error saying what and where.
class VORStepEntityIndex {
 public:
  static constexpr int kMaxDepth = 64;
  static constexpr uint32_t kComplex = 0;  // the type of a complex instance "#N = (A(...) B(...))"

  struct Entity {
    uint64_t begin = 0;   // the parameters, inside the outer parentheses
    uint32_t length = 0;  // bytes of the parameters
    uint32_t number = 0;  // #N
    uint32_t type = 0;    // an index into Types(); kComplex for a complex instance
  };

  // Indexes data[0, size) with up to 'threads' threads (at least one). False with *error.
  bool Build(const char* data, size_t size, int threads, std::string* error);

  // The entity #number; null when the file has none.
  const Entity* Find(uint64_t number) const;
  // Entities in the file's order.
  const std::vector<Entity>& Entities() const { return _entities; }
  // True when the file gives its entities in increasing numbers.
  bool Ascending() const { return _ascending; }
  // Type names by index (Types()[0] is "" for complex instances), and an index by name (-1: none
  // in the file).
  const std::vector<std::string>& Types() const { return _types; }
  int TypeOf(std::string_view name) const;
  // The positions in Entities() of the entities of a type, in the file's order.
  const std::vector<uint32_t>& OfType(int type) const;
  // The parameters' bytes.
  std::string_view Parameters(const Entity& entity) const {
    return std::string_view(_data + entity.begin, entity.length);
  }
  // The header section, from "HEADER;" to its "ENDSEC;" inclusive.
  std::string_view Header() const { return _header; }
  const char* Data() const { return _data; }
  size_t Size() const { return _size; }

  // Where a skipped text ends: from 'at' (just after the opening delimiter) to just after the
  // closing one; npos for none before 'end'. Strings double their apostrophe ('it''s').
  static size_t SkipString(const char* data, size_t at, size_t end);
  // From 'at' (just after an opening parenthesis) to the matching closing parenthesis' position:
  // strings, binaries and comments skipped, depth limited; npos with *why when the text does not
  // close before 'end', meets a ';' or nests too deep.
  static size_t SkipParameters(const char* data, size_t at, size_t end, const char** why);

 private:
  struct Piece;
  bool ReadHeader(size_t* dataStart, std::string* error);
  void Scan(Piece* piece, size_t from, size_t end) const;
  std::string Where(size_t at) const;

  const char* _data = nullptr;
  size_t _size = 0;
  std::string_view _header;
  std::vector<Entity> _entities;
  std::vector<std::string> _types;
  std::unordered_map<std::string, int> _typeIndex;
  std::vector<std::vector<uint32_t>> _byType;
  std::vector<uint32_t> _dense;  // position + 1 by number, when the numbers are dense enough
  std::unordered_map<uint32_t, uint32_t> _sparse;  // otherwise
  bool _ascending = true;
};

#endif
