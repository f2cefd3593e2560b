#include "TreeDocument.h"

#include <vector>

#include "JsonText.h"
#include "TranscriptPrinter.h"
#include "TreeIndex.h"

namespace {

using json_text::Q;

// The row's object without its closing brace, for the fields a request adds.
void OpenRow(const TreeIndex& index, long id, const std::string& path, int depth,
             std::string* json) {
  *json += "{\"id\":" + std::to_string(id) + ",\"path\":" + Q(path) +
           ",\"label\":" + Q(index.Label(id)) + ",\"depth\":" + std::to_string(depth) +
           ",\"coreType\":" + std::to_string(index.CoreType(id)) +
           ",\"assembly\":" + (index.IsAssembly(id) ? "true" : "false") + ",\"pick\":" +
           (index.IsPickable(id) ? Q(path + "/" + std::string(index.PickSegment(id))) : "null") +
           ",\"children\":" + std::to_string(index.ChildCount(id));
}

// The path name of a row below the one whose path name is parentPath ("" for a root).
std::string ChildPath(const TreeIndex& index, const std::string& parentPath, long id) {
  return (parentPath.empty() ? index.ModelName() + ":" : parentPath + "/") +
         std::string(index.Segment(id));
}

}  // namespace

std::string TreeDocument::Children(const TreeIndex& index, long parent, long offset, long limit) {
  const long total = index.ChildCount(parent);
  const std::string parentPath = parent < 0 ? "" : index.PathName(parent);
  const int depth = parent < 0 ? 0 : index.Depth(parent) + 1;
  std::string json = "{\"model\":" + Q(index.ModelName()) +
                     ",\"parent\":" + std::to_string(parent) +
                     ",\"total\":" + std::to_string(total) +
                     ",\"offset\":" + std::to_string(offset) + ",\"rows\":[";
  for (long i = offset; i < total && i - offset < limit; ++i) {
    const long id = index.Child(parent, i);
    if (i > offset) json += ',';
    OpenRow(index, id, ChildPath(index, parentPath, id), depth, &json);
    json += '}';
  }
  return json + "]}";
}

std::string TreeDocument::Search(const TreeIndex& index, const std::string& text, long limit) {
  std::vector<long> found;
  const long total = index.Search(text, limit, &found);
  std::string json = "{\"model\":" + Q(index.ModelName()) + ",\"query\":" + Q(text) +
                     ",\"total\":" + std::to_string(total) + ",\"rows\":[";
  std::vector<long> ancestors;
  for (size_t i = 0; i < found.size(); ++i) {
    index.Ancestors(found[i], &ancestors);
    std::string path;
    std::string list;
    for (long ancestor : ancestors) {
      path = ChildPath(index, path, ancestor);
      list += (list.empty() ? "" : ",") + std::to_string(ancestor);
    }
    if (i) json += ',';
    OpenRow(index, found[i], ChildPath(index, path, found[i]), static_cast<int>(ancestors.size()),
            &json);
    json += ",\"ancestors\":[" + list + "]}";
  }
  return json + "]}";
}

std::string TreeDocument::Reveal(const TreeIndex& index, long id) {
  std::vector<long> chain;
  index.Ancestors(id, &chain);
  chain.push_back(id);
  std::string json = "{\"model\":" + Q(index.ModelName()) + ",\"chain\":[";
  std::string path;
  for (size_t depth = 0; depth < chain.size(); ++depth) {
    path = ChildPath(index, path, chain[depth]);
    if (depth) json += ',';
    OpenRow(index, chain[depth], path, static_cast<int>(depth), &json);
    json += ",\"index\":" + std::to_string(index.IndexAmongSiblings(chain[depth])) + "}";
  }
  return json + "]}";
}
