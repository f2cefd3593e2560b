/*
 * Stores a product tree compactly and answers lookups on it by row, path name, pick and label. Add
 * checks each row against the ancestors still open, then records its parent and a shared kind
 * holding its texts. Finish drops that building state and derives the children lists, the pick
 * list and a hash table of path names. Most readers depend on these, so it must run before them,
 * and they rely on rows being numbered depth first.
 */
#include "TreeIndex.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "ByteHash.h"
#include "CaseFold.h"

namespace {

// Marks an empty slot; it cannot be a row id, since ids stay below MaxRows.
const uint32_t kNone = std::numeric_limits<uint32_t>::max();

// FNV's low bits, which pick the slot, are its weakest: the high ones are mixed in first.
size_t Slot(uint64_t hash, size_t mask) {
  hash ^= hash >> 33;
  hash *= 0xff51afd7ed558ccdull;
  hash ^= hash >> 33;
  return static_cast<size_t>(hash) & mask;
}

std::string Quoted(std::string_view text) {
  return "'" + std::string(text.substr(0, 200)) + (text.size() > 200 ? "...'" : "'");
}

}  // namespace

// What Add needs of the rows before: the open ancestors of the next row, and the kinds so far.
struct TreeIndex::Building {
  std::string previous;                             // the path name of the row added last
  std::vector<size_t> pathLengths;                  // of the open ancestors' path names, by depth
  std::vector<int32_t> ancestors;                   // the open ancestors, by depth
  std::unordered_map<std::string, uint32_t> kinds;  // by what they show
};

TreeIndex::TreeIndex(const std::string& modelName, long expectedRows)
    : _modelName(modelName), _building(new Building) {
  // The estimate only sizes the reservation: a negative one reserves nothing and a huge one is cut
  // to MaxRows.
  const size_t reserve = static_cast<size_t>(std::clamp(expectedRows, 0L, MaxRows));
  _parent.reserve(reserve);
  _kind.reserve(reserve);
}

TreeIndex::~TreeIndex() {}

// All checks come before the first change to the rows, so a refused row leaves the index as it was
// and the next call is judged against the same open ancestors.
bool TreeIndex::Add(const Row& row, std::string* error) {
  Building& building = *_building;
  const long id = Size();
  if (id >= MaxRows) {
    *error = "expected a product tree of at most " + std::to_string(MaxRows) + " rows, found more";
    return false;
  }
  // The depth may equal the number of open ancestors, which makes the row a child of the previous
  // one. After a row at depth 2 there are three, so 0 to 3 are accepted; the first row must be a
  // root.
  if (row.depth < 0 || static_cast<size_t>(row.depth) > building.ancestors.size()) {
    *error = "expected row " + std::to_string(id) + " at a depth from 0 to " +
             std::to_string(building.ancestors.size()) + ", found " + std::to_string(row.depth);
    return false;
  }
  const std::string_view path = row.pathName;
  size_t start = 0;  // of the row's own segment
  bool continues = false;
  if (row.depth == 0) {
    start = _modelName.size() + 1;
    continues = path.size() > start && path.compare(0, _modelName.size(), _modelName) == 0 &&
                path[_modelName.size()] == ':';
  } else {
    // The previous path name starts with that of every open ancestor, so a length is enough to
    // recover the parent's. After "NAME:Root/Sub-1/P", a row at depth 1 has parentLength 9
    // ("NAME:Root"), needs '/' at 9 and has its own segment from 10.
    const size_t parentLength = building.pathLengths[row.depth - 1];
    start = parentLength + 1;
    continues = path.size() > start && path[parentLength] == '/' &&
                path.compare(0, parentLength, building.previous, 0, parentLength) == 0;
  }
  const std::string_view segment = continues ? path.substr(start) : std::string_view();
  if (!continues || segment.find('/') != std::string_view::npos) {
    *error = "expected the path name of row " + std::to_string(id) + " to continue " +
             (row.depth ? "its parent's" : "'" + _modelName + ":'") + ", found " + Quoted(path);
    return false;
  }
  std::string_view pick = row.pickPathName;
  if (!pick.empty()) {
    // The pick path must add exactly one segment that is not empty. FindPick relies on this when
    // it splits at the last '/'.
    const bool below = pick.size() > path.size() + 1 && pick.compare(0, path.size(), path) == 0 &&
                       pick[path.size()] == '/' &&
                       pick.find('/', path.size() + 1) == std::string_view::npos;
    if (!below) {
      *error = "expected the pick path of row " + std::to_string(id) + " one below " +
               Quoted(path) + ", found " + Quoted(pick);
      return false;
    }
    pick.remove_prefix(path.size() + 1);
  }

  // The length before each text keeps the parts apart: "ab" and "c" give "2:ab1:c", while "a" and
  // "bc" give "1:a2:bc". Joined bare, both would be "abc" and two different kinds would be merged.
  std::string key;
  for (std::string_view part : {segment, row.label, pick}) {
    key += std::to_string(part.size());
    key += ':';
    key.append(part);
  }
  key += std::to_string(row.coreType);
  key += row.assembly ? 'a' : 'p';
  auto found = building.kinds.find(key);
  uint32_t kind = 0;
  if (found != building.kinds.end()) {
    kind = found->second;
  } else {
    // Remembered so that texts already stored for this kind can be cut off again if a later one
    // does not fit.
    const size_t textSize = _text.size();
    Kind made;
    if (!Store(segment, &made.segment, error) || !Store(row.label, &made.label, error) ||
        !Store(CaseFolded(row.label), &made.lowerLabel, error) ||
        !Store(pick, &made.pickSegment, error)) {
      _text.resize(textSize);
      return false;
    }
    made.coreType = row.coreType;
    made.assembly = row.assembly ? 1 : 0;
    made.pickable = pick.empty() ? 0 : 1;
    kind = static_cast<uint32_t>(_kinds.size());
    _kinds.push_back(made);
    building.kinds.emplace(std::move(key), kind);
  }

  _parent.push_back(row.depth ? building.ancestors[row.depth - 1] : -1);
  _kind.push_back(kind);
  // Closes the ancestors at this depth or deeper, then opens the row itself. After depths 0, 1, 2,
  // a row at depth 1 leaves two open, so the next may be at most at depth 2.
  building.ancestors.resize(row.depth);
  building.ancestors.push_back(static_cast<int32_t>(id));
  building.pathLengths.resize(row.depth);
  building.pathLengths.push_back(path.size());
  building.previous.assign(path);
  return true;
}

bool TreeIndex::Store(std::string_view text, Span* span, std::string* error) {
  // Keeps both casts below from losing bits, as offsets and sizes are held in 32 bits.
  if (_text.size() + text.size() > std::numeric_limits<uint32_t>::max()) {
    *error = "expected the names of a product tree to fit in 4 GiB, found more";
    return false;
  }
  span->at = static_cast<uint32_t>(_text.size());
  span->size = static_cast<uint32_t>(text.size());
  _text.append(text);
  return true;
}

void TreeIndex::Finish() {
  // Add works through this object, so no row can be added from here on.
  _building.reset();
  const size_t rows = _parent.size();
  // The roots are the children of a row past the last.
  auto parentOf = [this, rows](size_t id) {
    return _parent[id] < 0 ? rows : static_cast<size_t>(_parent[id]);
  };
  // A counting sort by parent. Counts go one place past their parent, so the running sum turns
  // them into starts. With parents -1, 0, 0, -1 the roots use entry 4, the starts become 0, 2, 2,
  // 2, 2, 4 and _children becomes 1, 2, 0, 3.
  _childStart.assign(rows + 2, 0);
  for (size_t id = 0; id < rows; ++id) ++_childStart[parentOf(id) + 1];
  for (size_t r = 1; r < _childStart.size(); ++r) _childStart[r] += _childStart[r - 1];
  _children.resize(rows);
  {
    std::vector<uint32_t> next(_childStart.begin(), _childStart.end() - 1);
    // Going through the ids in order leaves each list ascending, which the binary search in
    // IndexAmongSiblings needs.
    for (size_t id = 0; id < rows; ++id) _children[next[parentOf(id)]++] = static_cast<int32_t>(id);
  }

  _pickRows.clear();
  for (size_t id = 0; id < rows; ++id)
    if (IsPickable(static_cast<long>(id))) _pickRows.push_back(static_cast<uint32_t>(id));

  // A power of two lets the mask replace a division, and at least half the slots stay empty, so
  // every probe ends at a kNone. Eight rows give 16 slots, nine give 32.
  size_t capacity = 16;
  while (capacity < 2 * rows) capacity <<= 1;
  _slots.assign(capacity, kNone);
  const size_t mask = capacity - 1;
  const std::string prefix = _modelName + ":";
  const uint64_t rootHash = ByteHash::Of(prefix.data(), prefix.size());
  // The rows from a root down to the one at hand, with the hashes of their path names.
  std::vector<std::pair<int32_t, uint64_t>> open;
  for (size_t id = 0; id < rows; ++id) {
    // Depth-first order guarantees that the parent is still on the stack. For a root, -1 matches
    // no entry, so the stack empties and the hash starts again from the model's prefix.
    const int32_t parent = _parent[id];
    while (!open.empty() && open.back().first != parent) open.pop_back();
    uint64_t hash = open.empty() ? rootHash : ByteHash::Of("/", 1, open.back().second);
    const std::string_view segment = Segment(static_cast<long>(id));
    hash = ByteHash::Of(segment.data(), segment.size(), hash);
    open.emplace_back(static_cast<int32_t>(id), hash);
    // Rows with equal path names each get a slot; as ids are inserted in order, Find meets the
    // lowest first.
    size_t slot = Slot(hash, mask);
    while (_slots[slot] != kNone) slot = (slot + 1) & mask;
    _slots[slot] = static_cast<uint32_t>(id);
  }
}

int TreeIndex::Depth(long id) const {
  int depth = 0;
  for (long at = _parent[id]; at >= 0; at = _parent[at]) ++depth;
  return depth;
}

long TreeIndex::ChildCount(long parent) const {
  const size_t r = parent < 0 ? _parent.size() : static_cast<size_t>(parent);
  return static_cast<long>(_childStart[r + 1] - _childStart[r]);
}

// The index is not checked: it must be from 0 to ChildCount(parent) - 1, or the result is another
// parent's child or out of bounds.
long TreeIndex::Child(long parent, long index) const {
  const size_t r = parent < 0 ? _parent.size() : static_cast<size_t>(parent);
  return _children[_childStart[r] + static_cast<size_t>(index)];
}

long TreeIndex::IndexAmongSiblings(long id) const {
  const size_t r = _parent[id] < 0 ? _parent.size() : static_cast<size_t>(_parent[id]);
  // A parent's children are listed in row order.
  const auto begin = _children.begin() + _childStart[r];
  const auto end = _children.begin() + _childStart[r + 1];
  return static_cast<long>(std::lower_bound(begin, end, id) - begin);
}

void TreeIndex::Ancestors(long id, std::vector<long>* chain) const {
  chain->clear();
  for (long at = _parent[id]; at >= 0; at = _parent[at]) chain->push_back(at);
  std::reverse(chain->begin(), chain->end());
}

// The view points into _text, so it holds only until that grows; after Finish it lasts as long as
// the index.
std::string_view TreeIndex::Segment(long id) const {
  return Text(_kinds[_kind[id]].segment);
}

std::string_view TreeIndex::Label(long id) const {
  return Text(_kinds[_kind[id]].label);
}

std::string_view TreeIndex::PickSegment(long id) const {
  return Text(_kinds[_kind[id]].pickSegment);
}

std::string TreeIndex::PathName(long id) const {
  std::vector<long> chain;
  Ancestors(id, &chain);
  chain.push_back(id);
  std::string path = _modelName + ":";
  for (size_t i = 0; i < chain.size(); ++i) {
    if (i) path += '/';
    path.append(Segment(chain[i]));
  }
  return path;
}

std::string TreeIndex::PickPathName(long id) const {
  if (!IsPickable(id)) return "";
  return PathName(id) + "/" + std::string(PickSegment(id));
}

long TreeIndex::Find(std::string_view pathName) const {
  // The table is empty until Finish has run, and the mask below would then be meaningless.
  if (_slots.empty()) return -1;
  const size_t mask = _slots.size() - 1;
  for (size_t slot = Slot(ByteHash::Of(pathName.data(), pathName.size()), mask);
       _slots[slot] != kNone; slot = (slot + 1) & mask) {
    // Different names can share a slot or even a hash, so the name itself is compared before a row
    // is accepted.
    if (Holds(_slots[slot], pathName)) return _slots[slot];
  }
  return -1;
}

// Whether pathName is the path name of row id, read from its end up the row's ancestors.
bool TreeIndex::Holds(long id, std::string_view pathName) const {
  // For "NAME:Root/Sub-1", end goes from 15 to 10 past "Sub-1", to 9 past '/', and to 5 past
  // "Root", which must leave just "NAME:". No path name has to be built.
  size_t end = pathName.size();
  for (long at = id;; at = _parent[at]) {
    const std::string_view segment = Segment(at);
    if (end < segment.size() ||
        pathName.compare(end - segment.size(), segment.size(), segment) != 0)
      return false;
    end -= segment.size();
    if (_parent[at] < 0) break;
    if (end == 0 || pathName[end - 1] != '/') return false;
    --end;
  }
  return end == _modelName.size() + 1 && pathName[_modelName.size()] == ':' &&
         pathName.compare(0, _modelName.size(), _modelName) == 0;
}

long TreeIndex::FindPick(std::string_view pickPathName) const {
  const size_t slash = pickPathName.rfind('/');
  if (slash == std::string_view::npos) return -1;
  const long id = Find(pickPathName.substr(0, slash));
  if (id < 0 || !IsPickable(id) || PickSegment(id) != pickPathName.substr(slash + 1)) return -1;
  // The row is pickable and thus in _pickRows, so the lower bound is its exact place.
  return static_cast<long>(std::lower_bound(_pickRows.begin(), _pickRows.end(), id) -
                           _pickRows.begin());
}

void TreeIndex::PicksBelow(long id, long* first, long* count) const {
  // Rows are numbered depth first: a subtree runs from its row to its last descendant.
  long last = id;
  while (ChildCount(last) > 0) last = Child(last, ChildCount(last) - 1);
  // _pickRows is ascending, so a subtree's picks lie side by side: with picks at rows 2, 3 and 5,
  // a subtree of rows 2 to 4 gives first 0 and count 2.
  const auto begin = std::lower_bound(_pickRows.begin(), _pickRows.end(), id);
  const auto end = std::upper_bound(begin, _pickRows.end(), last);
  *first = static_cast<long>(begin - _pickRows.begin());
  *count = static_cast<long>(end - begin);
}

long TreeIndex::Search(std::string_view text, long limit, std::vector<long>* first) const {
  first->clear();
  const std::string needle = CaseFolded(text);
  // Rows of one kind show one label: each label is looked at once.
  std::vector<char> matches(_kinds.size());
  for (size_t k = 0; k < _kinds.size(); ++k)
    matches[k] = Text(_kinds[k].lowerLabel).find(needle) != std::string_view::npos;
  long total = 0;
  for (size_t id = 0; id < _kind.size(); ++id) {
    if (!matches[_kind[id]]) continue;
    // Counting goes on past the limit, so the total covers all matches while the list stops
    // growing.
    if (total < limit) first->push_back(static_cast<long>(id));
    ++total;
  }
  return total;
}
