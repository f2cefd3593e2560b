#include "VORStepModel.h"

#include <cctype>
#include <climits>
#include <unordered_map>
#include <unordered_set>

#include "VORPLMCoreType.h"
#include "VORPLMTypeRegistry.h"
#include "VORPathElement.h"
#include "VORStepNavObject.h"

const char* const VORStepModel::ProductType = "StepProduct";
const char* const VORStepModel::OccurrenceType = "StepOccurrence";
const char* const VORStepModel::ShapeType = "StepShape";
const char* const VORStepModel::ShapeOccurrenceType = "StepShapeOccurrence";

namespace {

void ReleaseObject(VORStepNavObject*& object) {
  if (object) object->Release();
  object = nullptr;
}

// Names made unique: base, or base-2, base-3... the first not taken yet. Each base remembers
// where its suffixes got to, so that a name used 10^4 times costs no more than 10^4 names.
class UniqueNames {
 public:
  std::string Take(const std::string& base) {
    if (_taken.insert(base).second) return base;
    long& next = _next.emplace(base, 2).first->second;
    for (;; ++next) {
      std::string candidate = base + "-" + std::to_string(next);
      if (_taken.insert(candidate).second) return candidate;
    }
  }
  bool TakeExactly(const std::string& name) { return _taken.insert(name).second; }

 private:
  std::unordered_set<std::string> _taken;
  std::unordered_map<std::string, long> _next;
};

// A name made a path segment: characters other than letters, digits, '_', '-', '.' become '_'.
std::string SegmentName(const std::string& name) {
  std::string out;
  for (unsigned char c : name)
    out += c < 0x80 && (std::isalnum(c) || c == '_' || c == '-' || c == '.') ? static_cast<char>(c)
                                                                              : '_';
  return out;
}

long SaturatedAdd(long a, long b) {
  return a > LONG_MAX - b ? LONG_MAX : a + b;
}

}  // namespace

VORStepModel::~VORStepModel() {
  for (Root& root : roots) ReleaseObject(root.shapeObject);
  for (Occurrence& occurrence : occurrences) {
    ReleaseObject(occurrence.shapeObject);
    ReleaseObject(occurrence.object);
  }
  for (Product& product : products) {
    ReleaseObject(product.shapeObject);
    ReleaseObject(product.object);
  }
}

void VORStepModel::DeclareTypes() {
  VORPLMTypeRegistry::DeclareCoreType(ProductType, PLMCoreReference);
  VORPLMTypeRegistry::DeclareCoreType(OccurrenceType, PLMCoreInstance);
  VORPLMTypeRegistry::DeclareCoreType(ShapeType, PLMCoreRepReference);
  VORPLMTypeRegistry::DeclareCoreType(ShapeOccurrenceType, PLMCoreRepInstance);
}

bool VORStepModel::Finish() {
  // Identifiers: the file's names made session names, unique per kind, in the file's order.
  // Named items first, so that a made-up name never takes a name the file gives.
  {
    UniqueNames names;
    for (Product& product : products)
      if (!product.label.empty()) product.identifier = names.Take(SegmentName(product.label));
    std::vector<char> isRoot(products.size(), 0);
    for (const Root& root : roots) isRoot[root.product] = 1;
    for (size_t p = 0; p < products.size(); ++p) {
      if (!products[p].label.empty()) continue;
      const char* base = products[p].assembly ? "Assembly" : "Part";
      products[p].identifier =
          names.Take(isRoot[p] && !fileStem.empty() ? SegmentName(fileStem) : base);
    }
  }
  {
    UniqueNames names;
    for (Occurrence& occurrence : occurrences)
      if (!occurrence.label.empty()) occurrence.identifier = names.Take(SegmentName(occurrence.label));
    std::vector<long> unnamed(products.size(), 0);
    for (Occurrence& occurrence : occurrences) {
      if (!occurrence.label.empty()) continue;
      const std::string& product = products[occurrence.product].identifier;
      std::string candidate;
      do {
        candidate = product + "-" + std::to_string(++unnamed[occurrence.product]);
      } while (!names.TakeExactly(candidate));
      occurrence.identifier = candidate;
    }
  }
  UniqueNames shapeOccurrenceNames;

  auto hasShape = [this](int product) {
    return !products[product].assembly && !products[product].shape.IsNull();
  };
  for (Product& product : products) {
    product.object = VORStepNavObject::Create(product.identifier, ProductType, 1);
    if (!product.object) return false;
    if (!product.assembly && !product.shape.IsNull()) {
      product.shapeObject = VORStepNavObject::Create(product.identifier + ".shape", ShapeType, 0);
      if (!product.shapeObject) return false;
    }
  }
  for (Occurrence& occurrence : occurrences) {
    occurrence.object = VORStepNavObject::Create(occurrence.identifier, OccurrenceType, 1);
    if (!occurrence.object) return false;
    if (hasShape(occurrence.product)) {
      occurrence.shapeObject = VORStepNavObject::Create(
          shapeOccurrenceNames.Take(occurrence.identifier + ".shape"), ShapeOccurrenceType, 0);
      if (!occurrence.shapeObject) return false;
    }
    _occurrenceByIdentifier.emplace(occurrence.identifier, &occurrence - occurrences.data());
  }
  for (Root& root : roots) {
    _rootByIdentifier.emplace(products[root.product].identifier, &root - roots.data());
    if (!hasShape(root.product)) continue;
    root.shapeObject = VORStepNavObject::Create(
        shapeOccurrenceNames.Take(products[root.product].identifier + ".shape"), ShapeOccurrenceType, 0);
    if (!root.shapeObject) return false;
  }

  // The expanded tree's size, each product's once.
  std::vector<char> done(products.size(), 0);
  std::function<void(int)> size = [&](int index) {
    if (done[index]) return;
    Product& product = products[index];
    product.rows = 1;
    product.pickPaths = hasShape(index) ? 1 : 0;
    for (int o : product.occurrences) {
      size(occurrences[o].product);
      const Product& child = products[occurrences[o].product];
      product.rows = SaturatedAdd(product.rows, child.rows);
      product.pickPaths = SaturatedAdd(product.pickPaths, child.pickPaths);
    }
    done[index] = 1;
  };
  counts = VORStepImport::Counts();
  for (const Root& root : roots) {
    size(root.product);
    counts.rows = SaturatedAdd(counts.rows, products[root.product].rows);
    counts.pickPaths = SaturatedAdd(counts.pickPaths, products[root.product].pickPaths);
  }
  counts.products = static_cast<long>(products.size());
  counts.occurrences = static_cast<long>(occurrences.size());
  for (const Product& product : products) counts.shapes += product.shapeObject ? 1 : 0;
  for (const Occurrence& occurrence : occurrences)
    counts.shapeOccurrences += occurrence.shapeObject ? 1 : 0;
  for (const Root& root : roots) counts.shapeOccurrences += root.shapeObject ? 1 : 0;
  return true;
}

bool VORStepModel::Resolve(const std::string& rest, Walk* walk) const {
  walk->root = -1;
  walk->occurrences.clear();
  walk->shape = 0;
  size_t begin = 0;
  int product = -1;
  const VORStepNavObject* shapeObject = nullptr;  // of the last step, when it places a part
  while (begin <= rest.size()) {
    size_t end = rest.find('/', begin);
    if (end == std::string::npos) end = rest.size();
    const std::string segment = rest.substr(begin, end - begin);
    begin = end + 1;
    if (walk->shape) return false;  // nothing below a shape occurrence
    if (walk->root < 0) {
      auto found = _rootByIdentifier.find(segment);
      if (found == _rootByIdentifier.end()) return false;
      walk->root = found->second;
      product = roots[walk->root].product;
      shapeObject = roots[walk->root].shapeObject;
      continue;
    }
    if (shapeObject) {  // a part: only its shape occurrence lies below
      if (segment != shapeObject->GetIdentifier()) return false;
      walk->shape = 1;
      continue;
    }
    auto found = _occurrenceByIdentifier.find(segment);
    if (found == _occurrenceByIdentifier.end()) return false;
    const Occurrence& occurrence = occurrences[found->second];
    if (occurrence.parent != product) return false;
    walk->occurrences.push_back(found->second);
    product = occurrence.product;
    shapeObject = occurrence.shapeObject;
  }
  return walk->root >= 0;
}

VORPathElement* VORStepModel::MakePath(const Walk& walk) const {
  VORPathElement* path = new VORPathElement;
  if (!path) return nullptr;
  const Root& root = roots[walk.root];
  path->AddChildElement(products[root.product].object);
  for (int o : walk.occurrences) path->AddChildElement(occurrences[o].object);
  if (walk.shape)
    path->AddChildElement(walk.occurrences.empty()
                              ? root.shapeObject
                              : occurrences[walk.occurrences.back()].shapeObject);
  return path;
}

std::string VORStepModel::PathName(const Walk& walk) const {
  const Root& root = roots[walk.root];
  std::string text = name + ":" + products[root.product].identifier;
  for (int o : walk.occurrences) text += "/" + occurrences[o].identifier;
  if (walk.shape) {
    const VORStepNavObject* shape = walk.occurrences.empty()
                                        ? root.shapeObject
                                        : occurrences[walk.occurrences.back()].shapeObject;
    text += "/" + shape->GetIdentifier();
  }
  return text;
}

VORStepImport::Row VORStepModel::RowOf(const Walk& walk) const {
  Walk row = walk;
  row.shape = 0;
  VORStepImport::Row out;
  out.pathName = PathName(row);
  const Root& root = roots[walk.root];
  const int product = walk.occurrences.empty() ? root.product
                                               : occurrences[walk.occurrences.back()].product;
  out.label = walk.occurrences.empty() ? products[product].label
                                       : occurrences[walk.occurrences.back()].label;
  out.named = out.label.empty() ? 0 : 1;
  if (out.label.empty())
    out.label = walk.occurrences.empty() ? products[product].identifier
                                         : occurrences[walk.occurrences.back()].identifier;
  out.coreType = walk.occurrences.empty() ? PLMCoreReference : PLMCoreInstance;
  out.depth = static_cast<int>(walk.occurrences.size());
  out.isAssembly = products[product].assembly;
  const VORStepNavObject* shape = walk.occurrences.empty()
                                      ? root.shapeObject
                                      : occurrences[walk.occurrences.back()].shapeObject;
  if (shape) out.pickPathName = out.pathName + "/" + shape->GetIdentifier();
  return out;
}

long VORStepModel::Visit(const std::function<bool(const Walk&)>& visit) const {
  long count = 0;
  Walk walk;
  for (size_t r = 0; r < roots.size(); ++r) {
    walk.root = static_cast<int>(r);
    walk.occurrences.clear();
    walk.shape = 0;
    if (!VisitBelow(walk, roots[r].product, &count, visit)) break;
  }
  return count;
}

bool VORStepModel::VisitBelow(Walk& walk, int product, long* count,
                              const std::function<bool(const Walk&)>& visit) const {
  ++*count;
  if (!visit(walk)) return false;
  for (int o : products[product].occurrences) {
    walk.occurrences.push_back(o);
    const bool more = VisitBelow(walk, occurrences[o].product, count, visit);
    walk.occurrences.pop_back();
    if (!more) return false;
  }
  return true;
}
