#ifndef TreeIndex_h
#define TreeIndex_h

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The expanded product tree of one import, kept so that the page can browse it in pieces: rows
// by id (their depth-first order, parents first), each row's parent and children, a path name's
// row, and a search of the labels. Filled once from the import's rows (Add, then Finish), then
// read only.
//
// A row is its parent and what it shows: a product used in many places gives rows that differ
// by parent only, so what they show is kept once (memory grows with the file, not with the
// expanded tree, but for a few words a row). Path names are not kept: a row's is its parent's,
// '/', its own segment ("NAME:" and the segment for a root).
class TreeIndex {
 public:
  // Trees beyond this are refused rather than held.
  static constexpr long MaxRows = 4000000;

  struct Row {
    std::string_view pathName;      // "NAME:Root/Sub-1"
    std::string_view label;         // UTF-8
    std::string_view pickPathName;  // "NAME:Root/Sub-1/Sub-1.shape"; empty without geometry
    int depth = 0;                  // 0 for a root
    int coreType = 0;
    bool assembly = false;
  };

  // modelName: the import's; expectedRows: how many Add will take, to reserve for.
  TreeIndex(const std::string& modelName, long expectedRows);
  ~TreeIndex();
  TreeIndex(const TreeIndex&) = delete;
  TreeIndex& operator=(const TreeIndex&) = delete;

  // Takes the next row. False with *error, taking nothing, when it breaks the order (a depth
  // more than one below the previous row's), its path does not continue its parent's (or for a
  // root, "NAME:"), its pick path is not below its own, or the tree would pass MaxRows.
  bool Add(const Row& row, std::string* error);
  // Makes the children lists and the path lookup; after it only the readers below are called.
  void Finish();

  const std::string& ModelName() const { return _modelName; }
  long Size() const { return static_cast<long>(_parent.size()); }

  // -1 for a root.
  long Parent(long id) const { return _parent[id]; }
  int Depth(long id) const;
  // parent -1: the roots.
  long ChildCount(long parent) const;
  long Child(long parent, long index) const;
  // The row's position among its parent's children (a root's among the roots).
  long IndexAmongSiblings(long id) const;
  // Its ancestors, the root first, the parent last (empty for a root).
  void Ancestors(long id, std::vector<long>* chain) const;

  std::string_view Segment(long id) const;
  std::string_view Label(long id) const;
  int CoreType(long id) const { return _kinds[_kind[id]].coreType; }
  bool IsAssembly(long id) const { return _kinds[_kind[id]].assembly != 0; }
  bool IsPickable(long id) const { return _kinds[_kind[id]].pickable != 0; }
  // What follows the row's path and '/' in its pick path.
  std::string_view PickSegment(long id) const;
  std::string PathName(long id) const;
  // "" without geometry.
  std::string PickPathName(long id) const;

  // The row of a row's path name; -1 when it is none (a pick path is none either).
  long Find(std::string_view pathName) const;
  // The 3D picks in row order, numbered from 0 (a pick ordinal, as the model's glTF names its
  // uses): how many, the row of one, the ordinal of a pick path's (-1 when it is none), and the
  // picks of a row's subtree, itself included: ordinals [*first, *first + *count).
  long PickCount() const { return static_cast<long>(_pickRows.size()); }
  long PickRow(long ordinal) const { return _pickRows[static_cast<size_t>(ordinal)]; }
  long FindPick(std::string_view pickPathName) const;
  void PicksBelow(long id, long* first, long* count) const;

  // The rows whose label contains text, ASCII letters in either case alike, other bytes as they
  // are: the first limit of them in *first (in row order); gives how many there are in all.
  long Search(std::string_view text, long limit, std::vector<long>* first) const;

 private:
  // Where a text lies in _text.
  struct Span {
    uint32_t at = 0;
    uint32_t size = 0;
  };
  // What a row shows, shared by the rows of one product's places.
  struct Kind {
    Span segment;
    Span label;
    Span lowerLabel;
    Span pickSegment;
    int coreType = 0;
    uint8_t assembly = 0;
    uint8_t pickable = 0;
  };
  struct Building;

  std::string_view Text(Span span) const {
    return std::string_view(_text).substr(span.at, span.size);
  }
  bool Holds(long id, std::string_view pathName) const;
  bool Store(std::string_view text, Span* span, std::string* error);

  std::string _modelName;
  std::vector<int32_t> _parent;
  std::vector<uint32_t> _kind;
  std::vector<Kind> _kinds;
  std::string _text;  // segments, labels, their lower-case forms, pick segments
  // Children of row r: _children[_childStart[r] .. _childStart[r + 1]); of the roots: r = Size().
  std::vector<uint32_t> _childStart;
  std::vector<int32_t> _children;
  // Open addressing by the hash of the path name: a row's id, or kNone.
  std::vector<uint32_t> _slots;
  std::vector<uint32_t> _pickRows;  // ascending
  std::unique_ptr<Building> _building;  // while rows are added
};

#endif
