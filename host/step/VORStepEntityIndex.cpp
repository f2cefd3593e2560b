/*
 * Finds every entity instance in a STEP file held in memory and records its number, its type and
 * where its parameters lie, without interpreting them. Build checks the header, cuts the data
 * section at likely record starts, scans the pieces on threads, and joins them in file order
 * before it makes the lookups by number and by type. Find, TypeOf and OfType only read those
 * tables, so they are for use after Build has returned true. The bytes are not copied: entities
 * are offsets into the caller's buffer and the header is a view of it, so the buffer must outlive
 * the index.
 */
#include "VORStepEntityIndex.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "VORStepCharacters.h"

namespace {

const size_t npos = std::string::npos;

// Past white space and comments from 'at'; npos for a comment that does not end.
size_t SkipSpace(const char* data, size_t at, size_t end) {
  while (at < end) {
    if (VORStepIsSpace(data[at])) {
      ++at;
    } else if (data[at] == '/' && at + 1 < end && data[at + 1] == '*') {
      const void* close = nullptr;
      for (size_t from = at + 2; from + 1 < end;
           from = static_cast<const char*>(close) - data + 1) {
        close = std::memchr(data + from, '*', end - 1 - from);
        if (!close) break;
        if (static_cast<const char*>(close)[1] == '/') break;
      }
      if (!close) return npos;
      at = static_cast<size_t>(static_cast<const char*>(close) - data) + 2;
    } else {
      break;
    }
  }
  return at;
}

bool StartsWith(const char* data, size_t at, size_t end, const char* word) {
  const size_t length = std::strlen(word);
  // 'at' must not exceed 'end', or the unsigned difference wraps. Callers therefore test for npos
  // first.
  return end - at >= length && std::memcmp(data + at, word, length) == 0;
}

}  // namespace

// One piece of the data section as one thread scans it.
struct VORStepEntityIndex::Piece {
  // 'begin' and 'length' cover the text between the outer parentheses, without them.
  struct Found {
    uint64_t begin;
    uint32_t length;
    uint32_t number;
    uint32_t type;  // local to the piece, 0 for complex
  };
  size_t start = 0, stop = 0;
  bool atEnd = false;  // stopped at the data section's ENDSEC
  std::vector<Found> found;
  // Entry 0 is a placeholder for complex instances, so named types count from 1. The names are
  // views into the file's bytes, which spares a string for each record.
  std::vector<std::string_view> types{std::string_view()};
  std::unordered_map<std::string_view, uint32_t> typeIndex;
  const char* why = nullptr;  // an error at 'stop'
};

// 'at' is just after the opening apostrophe; the result is just after the closing one. In 'it''s'
// the first apostrophe found is followed by another, so the search goes on to the last.
size_t VORStepEntityIndex::SkipString(const char* data, size_t at, size_t end) {
  while (at < end) {
    const void* quote = std::memchr(data + at, '\'', end - at);
    if (!quote) return npos;
    at = static_cast<size_t>(static_cast<const char*>(quote) - data) + 1;
    if (at < end && data[at] == '\'') {
      ++at;  // '' is an apostrophe inside the string
      continue;
    }
    return at;
  }
  return npos;
}

// 'at' is just after the opening parenthesis; the result is the index of the matching ')' itself,
// not past it. For 1,(2,3),'a)b') that is the last character: the inner pair returns the depth to
// 1, and the ')' in the string is skipped with it.
size_t VORStepEntityIndex::SkipParameters(const char* data, size_t at, size_t end,
                                          const char** why) {
  int depth = 1;
  while (at < end) {
    const char c = data[at];
    if (c == '\'') {
      at = SkipString(data, at + 1, end);
      if (at == npos) {
        *why = "a string that does not end";
        return npos;
      }
    } else if (c == '"') {
      const void* close = std::memchr(data + at + 1, '"', end - at - 1);
      if (!close) {
        *why = "a binary that does not end";
        return npos;
      }
      at = static_cast<size_t>(static_cast<const char*>(close) - data) + 1;
    } else if (c == '/' && at + 1 < end && data[at + 1] == '*') {
      at = SkipSpace(data, at, end);
      if (at == npos) {
        *why = "a comment that does not end";
        return npos;
      }
    } else if (c == '(') {
      // The outer parenthesis already counts as 1. Depth is a counter, not recursion, so nesting
      // costs no stack here.
      if (++depth > kMaxDepth) {
        *why = "parameters nested too deep";
        return npos;
      }
      ++at;
    } else if (c == ')') {
      if (--depth == 0) return at;
      // Still inside an outer list.
      ++at;
    } else if (c == ';') {
      *why = "parameters that do not close before a ';'";
      return npos;
    } else {
      ++at;
    }
  }
  *why = "parameters that do not close";
  return npos;
}

std::string VORStepEntityIndex::Where(size_t at) const {
  // The line, counted only on the way to an error.
  size_t line = 1;
  for (size_t i = 0; i < at && i < _size; ++i) line += _data[i] == '\n';
  return " at line " + std::to_string(line);
}

// "ISO-10303-21;", the header section, "DATA;": *dataStart just after it.
bool VORStepEntityIndex::ReadHeader(size_t* dataStart, std::string* error) {
  // A UTF-8 byte order mark may come before the first token.
  size_t at = StartsWith(_data, 0, _size, "\xEF\xBB\xBF") ? 3 : 0;
  at = SkipSpace(_data, at, _size);
  if (at == npos || !StartsWith(_data, at, _size, "ISO-10303-21;")) {
    *error = "it does not begin with ISO-10303-21;";
    return false;
  }
  at = SkipSpace(_data, at + 13, _size);
  if (at == npos || !StartsWith(_data, at, _size, "HEADER;")) {
    *error = "no header section" + Where(at == npos ? _size : at);
    return false;
  }
  const size_t headerStart = at;
  at += 7;
  for (;;) {
    at = SkipSpace(_data, at, _size);
    if (at == npos) {
      *error = "a comment that does not end in the header";
      return false;
    }
    if (StartsWith(_data, at, _size, "ENDSEC;")) break;
    const size_t name = at;
    while (at < _size && VORStepIsNameChar(_data[at])) ++at;
    if (at == name) {
      *error = "a header entity without a name" + Where(at);
      return false;
    }
    at = SkipSpace(_data, at, _size);
    if (at == npos || at >= _size || _data[at] != '(') {
      *error = "a header entity without parameters" + Where(name);
      return false;
    }
    const char* why = nullptr;
    at = SkipParameters(_data, at + 1, _size, &why);
    if (at == npos) {
      *error = std::string(why) + " in the header" + Where(name);
      return false;
    }
    at = SkipSpace(_data, at + 1, _size);
    if (at == npos || at >= _size || _data[at] != ';') {
      *error = "a header entity without its ';'" + Where(name);
      return false;
    }
    ++at;
  }
  at += 7;
  // The view runs from "HEADER;" through "ENDSEC;", both included.
  _header = std::string_view(_data + headerStart, at - headerStart);
  at = SkipSpace(_data, at, _size);
  if (at == npos || !StartsWith(_data, at, _size, "DATA;")) {
    *error = "no data section after the header (or one with parameters)" +
             Where(at == npos ? _size : at);
    return false;
  }
  *dataStart = at + 5;
  return true;
}

// Records "#N = NAME(...);" or "#N = (...);" from 'from', to the first record that begins at or
// after 'end', or to the data section's ENDSEC.
void VORStepEntityIndex::Scan(Piece* piece, size_t from, size_t end) const {
  piece->start = from;
  piece->found.clear();
  piece->atEnd = false;
  piece->why = nullptr;
  // 'end' limits only where a record may begin. One that begins before it is read to its ';' even
  // beyond, so every read here is bounded by _size and 'stop' may lie past 'end'.
  size_t at = from;
  auto fail = [&](size_t where, const char* why) {
    piece->stop = where;
    piece->why = why;
  };
  for (;;) {
    at = SkipSpace(_data, at, _size);
    if (at == npos) return fail(_size, "a comment that does not end");
    if (at >= end || at >= _size) {
      piece->stop = at;
      if (at >= _size) return fail(at, "no ENDSEC; after the data");
      // Build looks at 'atEnd' to know that the data is complete, so the ENDSEC must be noticed
      // also when it is met at or past 'end'.
      if (StartsWith(_data, at, _size, "ENDSEC;")) piece->atEnd = true;
      return;
    }
    if (_data[at] != '#') {
      if (StartsWith(_data, at, _size, "ENDSEC;")) {
        piece->stop = at;
        piece->atEnd = true;
        return;
      }
      return fail(at, "something other than an entity instance in the data");
    }
    const size_t record = at;
    ++at;
    uint64_t number = 0;
    const size_t digits = at;
    while (at < _size && VORStepIsDigit(_data[at])) {
      number = number * 10 + static_cast<uint64_t>(_data[at] - '0');
      // Tested at each digit, so the 64-bit value cannot overflow however long the number is. The
      // largest accepted is 2147483647, which also fits the 32 bits it is stored in.
      if (number > 0x7fffffffu) return fail(record, "an entity number too large");
      ++at;
    }
    if (at == digits || number == 0) return fail(record, "an entity without a number");
    at = SkipSpace(_data, at, _size);
    if (at == npos || at >= _size || _data[at] != '=') return fail(record, "an entity without '='");
    at = SkipSpace(_data, at + 1, _size);
    if (at == npos || at >= _size) return fail(record, "an entity without a definition");
    uint32_t type = 0;
    // A '(' right after the '=' is a complex instance, which has no single type name and keeps
    // type 0.
    if (_data[at] != '(') {
      const size_t name = at;
      while (at < _size && VORStepIsNameChar(_data[at])) ++at;
      if (at == name) return fail(record, "an entity without a type");
      const std::string_view typeName(_data + name, at - name);
      auto known = piece->typeIndex.find(typeName);
      if (known == piece->typeIndex.end()) {
        known =
            piece->typeIndex.emplace(typeName, static_cast<uint32_t>(piece->types.size())).first;
        piece->types.push_back(typeName);
      }
      // Numbered in this piece only, so the threads share no table; Build translates the numbers
      // afterwards.
      type = known->second;
      at = SkipSpace(_data, at, _size);
      if (at == npos || at >= _size || _data[at] != '(')
        return fail(record, "an entity without parameters");
    }
    const size_t begin = at + 1;
    const char* why = nullptr;
    const size_t close = SkipParameters(_data, begin, _size, &why);
    if (close == npos) return fail(record, why);
    // The length is stored in 32 bits.
    if (close - begin > 0xffffffffu) return fail(record, "an entity too long");
    at = SkipSpace(_data, close + 1, _size);
    if (at == npos || at >= _size || _data[at] != ';')
      return fail(record, "an entity without its ';'");
    ++at;
    piece->found.push_back(Piece::Found{begin, static_cast<uint32_t>(close - begin),
                                        static_cast<uint32_t>(number), type});
  }
}

// On failure *error says why, and the tables may be left partly filled. A later call starts
// afresh, which also ends the validity of pointers and references from Find and OfType.
bool VORStepEntityIndex::Build(const char* data, size_t size, int threads, std::string* error) {
  _data = data;
  _size = size;
  _entities.clear();
  _types.assign(1, std::string());
  _typeIndex.clear();
  _byType.clear();
  _dense.clear();
  _sparse.clear();
  _ascending = true;
  size_t dataStart = 0;
  if (!ReadHeader(&dataStart, error)) return false;

  // Cut points: a record that begins a line after one that ends with ';'. A string or a comment
  // can hold such text too; the scan of the piece before tells (it must end exactly there).
  const size_t span = size - dataStart;
  int count = std::max(1, threads);
  // Under 1 MiB of data everything is scanned on the calling thread.
  if (span < (size_t{1} << 20)) count = 1;
  std::vector<size_t> starts{dataStart};
  for (int k = 1; k < count; ++k) {
    size_t at = dataStart + span / count * k;
    // The cut before may have been found beyond this one's even share. Starting after it keeps the
    // cut points strictly rising.
    at = std::max(at, starts.back() + 1);
    size_t found = npos;
    while (at < size) {
      const void* line = std::memchr(data + at, '\n', size - at);
      if (!line) break;
      at = static_cast<size_t>(static_cast<const char*>(line) - data) + 1;
      if (at < size && data[at] == '#') {
        // Goes back from the line's end over white space, such as a carriage return or trailing
        // blanks, to the last character that counts.
        size_t before = at - 1;
        while (before > dataStart && VORStepIsSpace(data[before])) --before;
        if (data[before] == ';') {
          found = at;
          break;
        }
      }
    }
    // No further cut point exists, so there are fewer pieces than threads asked for.
    if (found == npos) break;
    starts.push_back(found);
  }
  // Sized once before the threads start: each worker writes through a pointer to its own piece,
  // which must not move.
  std::vector<Piece> pieces(starts.size());
  {
    std::vector<std::thread> workers;
    auto scan = [&](size_t k) {
      Scan(&pieces[k], starts[k], k + 1 < starts.size() ? starts[k + 1] : size);
    };
    try {
      // A piece whose thread does not start keeps 'start' at 0. The data begins after the header,
      // so 0 never matches 'at' in the loop below, and the piece is scanned there.
      for (size_t k = 1; k < pieces.size(); ++k) workers.emplace_back(scan, k);
    } catch (...) {
      // Too few threads: the rest are scanned again below.
    }
    scan(0);
    for (std::thread& worker : workers) worker.join();
  }
  // Each piece must begin where the one before stopped; one that does not (its cut point was
  // inside a string or a comment) is scanned again from there.
  size_t at = dataStart;
  size_t used = 0;
  for (size_t k = 0; k < pieces.size(); ++k) {
    // With cut points 100, 500 and 900: if the first piece stops at 500, the second is kept. If it
    // stops at 620, because 500 lay inside a string, the second is scanned again from 620 to 900.
    // Scan clears the old findings and error first, so an error from a wrong start is not
    // reported.
    if (pieces[k].start != at) Scan(&pieces[k], at, k + 1 < starts.size() ? starts[k + 1] : size);
    used = k + 1;
    if (pieces[k].why) {
      *error = std::string(pieces[k].why) + Where(pieces[k].stop);
      return false;
    }
    at = pieces[k].stop;
    // Pieces beyond the ENDSEC are ignored; 'used' leaves them out of the tables.
    if (pieces[k].atEnd) break;
  }
  if (!pieces[used - 1].atEnd) {
    *error = "no ENDSEC; after the data";
    return false;
  }
  // 'at' is at the start of "ENDSEC;", which is 7 characters.
  at = SkipSpace(data, at + 7, size);
  if (at == npos || !StartsWith(data, at, size, "END-ISO-10303-21;")) {
    *error =
        "something other than END-ISO-10303-21; after the data" + Where(at == npos ? size : at);
    return false;
  }
  at = SkipSpace(data, at + 17, size);
  if (at != size) {
    *error = "something after END-ISO-10303-21;" + Where(at == npos ? size : at);
    return false;
  }

  // The pieces' types into one table, their entities into one list.
  size_t total = 0;
  for (size_t k = 0; k < used; ++k) total += pieces[k].found.size();
  _entities.reserve(total);
  uint32_t largest = 0;
  for (size_t k = 0; k < used; ++k) {
    // Translates the piece's type numbers into the shared ones; slot 0 stays kComplex. Going
    // through the pieces in file order numbers the types by first appearance, whatever the number
    // of threads.
    std::vector<uint32_t> global(pieces[k].types.size(), kComplex);
    for (size_t t = 1; t < pieces[k].types.size(); ++t) {
      const std::string name(pieces[k].types[t]);
      auto known = _typeIndex.find(name);
      if (known == _typeIndex.end()) {
        known = _typeIndex.emplace(name, static_cast<int>(_types.size())).first;
        _types.push_back(name);
      }
      global[t] = static_cast<uint32_t>(known->second);
    }
    for (const Piece::Found& found : pieces[k].found) {
      Entity entity;
      entity.begin = found.begin;
      entity.length = found.length;
      entity.number = found.number;
      entity.type = global[found.type];
      // An equal number clears it too, so it stays true only for strictly rising numbers.
      if (!_entities.empty() && entity.number <= _entities.back().number) _ascending = false;
      largest = std::max(largest, entity.number);
      _entities.push_back(entity);
    }
    // Swapping with an empty vector gives the memory back, which clear() need not do, so the
    // pieces and the joined list do not both stay whole in memory.
    std::vector<Piece::Found>().swap(pieces[k].found);
  }
  _byType.assign(_types.size(), {});
  // Going in file order leaves each type's list of indices ascending.
  for (size_t i = 0; i < _entities.size(); ++i)
    _byType[_entities[i].type].push_back(static_cast<uint32_t>(i));
  auto twice = [&](uint32_t number) {
    *error = "the entity #" + std::to_string(number) + " given twice";
    return false;
  };
  // A direct table is used unless the numbers are spread thin. With 1000 entities, a largest
  // number of up to 5024 gives the table; from 5025 on it is the hash map.
  if (largest <= _entities.size() * 4 + 1024) {
    _dense.assign(static_cast<size_t>(largest) + 1, 0);
    for (size_t i = 0; i < _entities.size(); ++i) {
      uint32_t& slot = _dense[_entities[i].number];
      if (slot != 0) return twice(_entities[i].number);
      // The index is stored plus one, so that 0 can mean that no entity has this number.
      slot = static_cast<uint32_t>(i) + 1;
    }
  } else {
    _sparse.reserve(_entities.size());
    for (size_t i = 0; i < _entities.size(); ++i)
      if (!_sparse.emplace(_entities[i].number, static_cast<uint32_t>(i)).second)
        return twice(_entities[i].number);
  }
  return true;
}

const VORStepEntityIndex::Entity* VORStepEntityIndex::Find(uint64_t number) const {
  // Build fills one of the two tables. With both empty, as before any Build, the first branch
  // finds nothing.
  if (!_dense.empty() || _sparse.empty()) {
    if (number >= _dense.size() || _dense[number] == 0) return nullptr;
    return &_entities[_dense[number] - 1];
  }
  // Clamped rather than cut to 32 bits, which would turn 4294967301 into 5 and find the wrong
  // entity. The clamped value is never a key, as Scan refuses numbers above 2147483647.
  auto found = _sparse.find(static_cast<uint32_t>(std::min<uint64_t>(number, 0xffffffffu)));
  return found == _sparse.end() || found->first != number ? nullptr : &_entities[found->second];
}

// The name must match exactly, case included. The -1 for an unknown one can go straight to OfType,
// which answers with an empty list.
int VORStepEntityIndex::TypeOf(std::string_view name) const {
  auto found = _typeIndex.find(std::string(name));
  return found == _typeIndex.end() ? -1 : found->second;
}

const std::vector<uint32_t>& VORStepEntityIndex::OfType(int type) const {
  // Static, so that the reference returned stays valid after the call.
  static const std::vector<uint32_t> none;
  if (type < 0 || static_cast<size_t>(type) >= _byType.size()) return none;
  return _byType[static_cast<size_t>(type)];
}
