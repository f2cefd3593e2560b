/*
 * Builds the JSON answers to three questions about an import's tree: a page of one row's children,
 * the rows matching a text, and the chain from the root to a row. All three describe a row through
 * Row, so the page reads the same fields everywhere. Path names are composed on the way down from
 * the root with ChildPath, and the index is only read.
 */
#include "TreeDocument.h"

#include <vector>

#include "JsonText.h"
#include "TranscriptPrinter.h"
#include "TreeIndex.h"

namespace {

using json_text::Document;
using json_text::Dump;

// The row's object, for the fields a request adds.
Document Row(const TreeIndex& index, long id, const std::string& path, int depth) {
  Document row;
  row["id"] = id;
  row["path"] = path;
  row["label"] = std::string(index.Label(id));
  row["depth"] = depth;
  row["coreType"] = index.CoreType(id);
  row["assembly"] = index.IsAssembly(id) != 0;
  row["pick"] = index.IsPickable(id) ? Document(path + "/" + std::string(index.PickSegment(id)))
                                     : Document(nullptr);
  row["children"] = index.ChildCount(id);
  return row;
}

// The path name of a row below the one whose path name is parentPath ("" for a root).
std::string ChildPath(const TreeIndex& index, const std::string& parentPath, long id) {
  // An empty parentPath marks a root: in model M, root A is "M:A" and its child B is "M:A/B".
  return (parentPath.empty() ? index.ModelName() + ":" : parentPath + "/") +
         std::string(index.Segment(id));
}

}  // namespace

// A negative parent stands for the level above the roots, whose rows have depth 0 and no parent
// path.
std::string TreeDocument::Children(const TreeIndex& index, long parent, long offset, long limit) {
  const long total = index.ChildCount(parent);
  const std::string parentPath = parent < 0 ? "" : index.PathName(parent);
  const int depth = parent < 0 ? 0 : index.Depth(parent) + 1;
  Document document = {{"model", index.ModelName()},
                       {"parent", parent},
                       {"total", total},
                       {"offset", offset},
                       {"rows", Document::array()}};
  Document& rows = document["rows"];
  // Comparing i - offset with limit avoids the sum offset + limit, which could overflow. Offset 20
  // and limit 10 of 25 give rows 20 to 24; an offset past the end gives none.
  for (long i = offset; i < total && i - offset < limit; ++i) {
    const long id = index.Child(parent, i);
    rows.push_back(Row(index, id, ChildPath(index, parentPath, id), depth));
  }
  return Dump(document);
}

std::string TreeDocument::Search(const TreeIndex& index, const std::string& text, long limit) {
  std::vector<long> found;
  const long total = index.Search(text, limit, &found);
  Document document = {
      {"model", index.ModelName()}, {"query", text}, {"total", total}, {"rows", Document::array()}};
  Document& rows = document["rows"];
  std::vector<long> ancestors;
  for (long id : found) {
    // The ancestors come root first and without the row itself, so their number is also the row's
    // depth.
    index.Ancestors(id, &ancestors);
    std::string path;
    for (long ancestor : ancestors) path = ChildPath(index, path, ancestor);
    Document row = Row(index, id, ChildPath(index, path, id), static_cast<int>(ancestors.size()));
    row["ancestors"] = ancestors;
    rows.push_back(std::move(row));
  }
  return Dump(document);
}

// The row is added to its own ancestors, so a root gives a chain of one.
std::string TreeDocument::Reveal(const TreeIndex& index, long id) {
  std::vector<long> chain;
  index.Ancestors(id, &chain);
  chain.push_back(id);
  Document document = {{"model", index.ModelName()}, {"chain", Document::array()}};
  Document& rows = document["chain"];
  std::string path;
  for (size_t depth = 0; depth < chain.size(); ++depth) {
    path = ChildPath(index, path, chain[depth]);
    Document row = Row(index, chain[depth], path, static_cast<int>(depth));
    // The position among the siblings tells the page which offset to ask Children for.
    row["index"] = index.IndexAmongSiblings(chain[depth]);
    rows.push_back(std::move(row));
  }
  return Dump(document);
}
