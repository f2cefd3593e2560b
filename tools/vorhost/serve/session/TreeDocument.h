#ifndef TreeDocument_h
#define TreeDocument_h

#include <string>

class TreeIndex;

// The answers of the tree requests, JSON, read from an import's TreeIndex. A row is
//   {"id":N,"path":"NAME:Root/Sub-1","label":"Sub-1","depth":1,"coreType":1,"assembly":true,
//    "pick":null|"NAME:Root/Sub-1/Sub-1.shape","children":K}
// with id its place in the depth-first order and children the number of its direct children.
class TreeDocument {
 public:
  // What a request may ask for at once, and what it gets when it does not say.
  static constexpr long DefaultChildren = 200;
  static constexpr long MaxChildren = 2000;
  static constexpr long DefaultMatches = 100;
  static constexpr long MaxMatches = 1000;

  // {"model":NAME,"parent":ID,"total":T,"offset":O,"rows":[...]}: the children of parent (-1:
  // the roots) from offset, at most limit of them. parent is a row of index or -1.
  static std::string Children(const TreeIndex& index, long parent, long offset, long limit);
  // {"model":NAME,"query":TEXT,"total":T,"rows":[...]}: the first limit rows whose label
  // contains text (see TreeIndex::Search), each with "ancestors":[id,...] from its root down to
  // its parent; total counts them all.
  static std::string Search(const TreeIndex& index, const std::string& text, long limit);
  // {"model":NAME,"chain":[...]}: the rows from the root down to id, each with "index", its place
  // among its parent's children.
  static std::string Reveal(const TreeIndex& index, long id);
};

#endif
