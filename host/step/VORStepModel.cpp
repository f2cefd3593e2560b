/*
 * Turns product tables into a model that can be walked, named and looked up. Check must pass
 * before Build, which moves the tables in and indexes them without testing; Finish then gives
 * identifiers, marks what has a shape and counts the expanded tree. A product is stored once
 * however often it is placed, so a spot in the tree is a Walk: a root, a chain of occurrences and
 * a shape flag. Resolve makes a Walk from text, Visit makes them in tree order, and PathName,
 * RowOf and MakePath turn one into text, a row or a path of objects.
 */
#include "VORStepModel.h"

#include <algorithm>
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
// where its suffixes got to, so that a name used 10^4 times costs no more than 10^4 names. For
// the products, which are few; the occurrences have a table of their own.
class UniqueNames {
 public:
  // expected: about how many names it takes, so that a million go in without rehashing.
  explicit UniqueNames(size_t expected) { _taken.reserve(expected); }
  // Taking "Bolt" three times gives Bolt, Bolt-2 and Bolt-3; had "Bolt-2" been taken as a base
  // before, the second would get Bolt-3.
  std::string Take(const std::string& base) {
    if (_taken.insert(base).second) return base;
    // emplace leaves an existing entry alone, so the count goes on where this base stopped. It
    // stays at the number last given, which the next call tries once more before moving on.
    long& next = _next.emplace(base, 2).first->second;
    for (;; ++next) {
      std::string candidate = base + "-" + std::to_string(next);
      if (_taken.insert(candidate).second) return candidate;
    }
  }

 private:
  std::unordered_set<std::string> _taken;
  std::unordered_map<std::string, long> _next;
};

// Suffix 0 means none: "Bolt" gives "Bolt.shape" with 0 and "Bolt.shape-2" with 2.
std::string ShapeName(const std::string& identifier, long suffix) {
  std::string name = identifier + ".shape";
  return suffix ? name + "-" + std::to_string(suffix) : name;
}

// The object in slot, made first when it is not yet; null when the allocator fails.
VORStepNavObject* MadeOnce(VORStepNavObject*& slot, const std::string& identifier,
                           const char* type, int withImpl) {
  // The slot keeps the reference until the destructor releases it, so callers get a borrowed
  // pointer, and the same object on every later call. After a failure the slot is still null and
  // the next call tries again.
  if (!slot) slot = VORStepNavObject::Create(identifier, type, withImpl);
  return slot;
}

// b must not be negative, or LONG_MAX - b would itself overflow; the row and pick counts added
// here start at 0 or 1 and only grow.
long SaturatedAdd(long a, long b) {
  return a > LONG_MAX - b ? LONG_MAX : a + b;
}

}  // namespace

// Makes a name fit for one path segment: "Ø8/20" becomes "_8_20". The slash has to go because
// Resolve splits at it. Different names may come out equal, so the result still has to be made
// unique.
std::string VORStepModel::SegmentName(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    // The test for ASCII comes first, so that the locale isalnum follows has no say over the bytes
    // of a UTF-8 character.
    if (c < 0x80 && (std::isalnum(c) || c == '_' || c == '-' || c == '.')) {
      out += static_cast<char>(c);
      continue;
    }
    out += '_';
    // The lead byte tells how many bytes follow, so a whole UTF-8 character becomes one
    // underscore. A stray continuation byte counts as 0 and gets an underscore of its own.
    const int continuations = c >= 0xF8 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    // Stops at the end of the name or at a byte that continues nothing, so a character cut short
    // does not swallow the letter after it.
    for (int k = 0; k < continuations && i + 1 < name.size() &&
                    (static_cast<unsigned char>(name[i + 1]) & 0xC0) == 0x80;
         ++k)
      ++i;
  }
  return out;
}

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

// The same split shows in RowOf, which reports a root as PLMCoreReference and a placement as
// PLMCoreInstance.
void VORStepModel::DeclareTypes() {
  VORPLMTypeRegistry::DeclareCoreType(ProductType, PLMCoreReference);
  VORPLMTypeRegistry::DeclareCoreType(OccurrenceType, PLMCoreInstance);
  VORPLMTypeRegistry::DeclareCoreType(ShapeType, PLMCoreRepReference);
  VORPLMTypeRegistry::DeclareCoreType(ShapeOccurrenceType, PLMCoreRepInstance);
}

// Stops at the first fault and describes it in error, which is left as it was when the tables
// pass. What holds afterwards, indices in range and children before parents, is what Build, Finish
// and VisitBelow rely on.
bool VORStepModel::Check(const VORStepProductTables& tables, std::string* error) {
  const long products = static_cast<long>(tables.products.size());
  const long occurrences = static_cast<long>(tables.occurrences.size());
  const long shapes = static_cast<long>(tables.shapes.size());
  // Levels below each product: a bolt has 0, a bracket placing bolts 1, a machine placing that
  // bracket 2. Children come first, so depth[child] is final when it is read.
  std::vector<int> depth(tables.products.size(), 0);
  std::vector<char> placedOnce(tables.occurrences.size(), 0);
  for (long p = 0; p < products; ++p) {
    const VORStepProductTables::Product& product = tables.products[p];
    // -1 stands for no shape; anything else must be a position in tables.shapes.
    if (product.shape < -1 || product.shape >= shapes) {
      *error = "product " + std::to_string(p) + " has no such shape";
      return false;
    }
    if (!product.assembly && !product.occurrences.empty()) {
      *error = "product " + std::to_string(p) + " is a part that places other products";
      return false;
    }
    for (int o : product.occurrences) {
      // The range is tested first, since o indexes both arrays in the tests after it. An
      // occurrence listed twice, or by a product other than its parent, is refused.
      if (o < 0 || o >= occurrences || placedOnce[o] ||
          tables.occurrences[o].parent != static_cast<int>(p)) {
        *error = "product " + std::to_string(p) + " lists an occurrence that is not its own";
        return false;
      }
      placedOnce[o] = 1;
      const int child = tables.occurrences[o].product;
      // Children come first: a product placed in itself, or a damaged table, breaks the order.
      if (child < 0 || child >= p) {
        *error = "product " + std::to_string(p) + " places a product that does not come before it";
        return false;
      }
      depth[p] = std::max(depth[p], depth[child] + 1);
      // Also bounds the recursion of VisitBelow, which goes one call deeper for each level.
      if (depth[p] > MaxDepth) {
        *error = "its products are nested deeper than " + std::to_string(MaxDepth) + " levels";
        return false;
      }
    }
  }
  // With the tests above, this leaves each occurrence listed exactly once, by its parent.
  for (long o = 0; o < occurrences; ++o)
    if (!placedOnce[o]) {
      *error = "occurrence " + std::to_string(o) + " is placed in no product";
      return false;
    }
  for (int root : tables.roots)
    if (root < 0 || root >= products) {
      *error = "a root is no product";
      return false;
    }
  if (tables.roots.empty()) {
    *error = "it holds no product";
    return false;
  }
  for (const VORStepProductTables::Mesh& mesh : tables.shapes) {
    // Three numbers make a vertex: 9 positions are 3 vertices, so indices may run from 0 to 2. An
    // empty mesh passes.
    const size_t vertices = mesh.positions.size() / 3;
    if (mesh.positions.size() % 3 || mesh.normals.size() != mesh.positions.size() ||
        mesh.indices.size() % 3) {
      *error = "a mesh is damaged";
      return false;
    }
    for (uint32_t index : mesh.indices)
      if (index >= vertices) {
        *error = "a mesh is damaged";
        return false;
      }
  }
  return true;
}

// Empties the strings and lists of tables by moving them out. fileStem has to be set before the
// call, because Finish names unnamed roots after it.
bool VORStepModel::Build(VORStepProductTables&& tables) {
  products.clear();
  occurrences.clear();
  roots.clear();
  products.resize(tables.products.size());
  for (size_t p = 0; p < products.size(); ++p) {
    VORStepProductTables::Product& from = tables.products[p];
    Product& product = products[p];
    product.label = std::move(from.label);
    product.assembly = from.assembly;
    product.occurrences = std::move(from.occurrences);
    // An assembly drops a shape of its own; from here on only parts lead to a mesh.
    product.shape = product.assembly ? -1 : from.shape;
    product.colour = from.colour;
  }
  occurrences.resize(tables.occurrences.size());
  for (size_t o = 0; o < occurrences.size(); ++o) {
    VORStepProductTables::Occurrence& from = tables.occurrences[o];
    occurrences[o].label = std::move(from.label);
    occurrences[o].parent = from.parent;
    occurrences[o].product = from.product;
    std::copy(from.matrix, from.matrix + 12, occurrences[o].matrix);
  }
  for (int product : tables.roots) {
    Root root;
    root.product = product;
    roots.push_back(root);
  }
  // The meshes keep their order, so the shape positions copied into the products stay valid.
  meshes = std::move(tables.shapes);
  warnings = std::move(tables.warnings);
  deflection = tables.deflection;
  return Finish();
}

// The order of steps matters: unnamed occurrences are named after their product, so products get
// identifiers first, and the roots' shape names need the finished occurrence names and shape
// flags.
bool VORStepModel::Finish() {
  // Identifiers: the file's names made session names, unique per kind, in the file's order.
  // Named items first, so that a made-up name never takes a name the file gives.
  {
    UniqueNames names(products.size());
    for (Product& product : products)
      if (!product.label.empty()) product.identifier = names.Take(SegmentName(product.label));
    std::vector<char> isRoot(products.size(), 0);
    for (const Root& root : roots) isRoot[root.product] = 1;
    for (size_t p = 0; p < products.size(); ++p) {
      if (!products[p].label.empty()) continue;
      const char* base = products[p].assembly ? "Assembly" : "Part";
      // With the stem "pump", two unnamed roots become pump and pump-2; other unnamed products
      // become Part, Part-2 or Assembly, Assembly-2.
      products[p].identifier =
          names.Take(isRoot[p] && !fileStem.empty() ? SegmentName(fileStem) : base);
    }
  }
  {
    // Occurrences are many: their names go into a table of positions, not of strings.
    _occurrenceNames = VORStepNameTable();
    // Room for all of them at once, so that no Insert below has to rebuild the table.
    _occurrenceNames.Reserve(occurrences.size());
    // Gives occurrence o the identifier candidate when no occurrence has it yet.
    auto nameAt = [this](int o) -> const std::string& { return occurrences[o].identifier; };
    // Moves from candidate only on success; after a false the caller still has its text to build
    // the next try from.
    auto take = [&](size_t o, std::string& candidate) {
      const uint64_t hash = VORStepNameTable::Hash(candidate);
      if (_occurrenceNames.Find(candidate, hash, nameAt) >= 0) return false;
      // The table holds only the position and reads the name back through nameAt, so the
      // identifier must be in place before the next Find. The hash was taken before the move
      // emptied candidate.
      occurrences[o].identifier = std::move(candidate);
      _occurrenceNames.Insert(hash, static_cast<int>(o));
      return true;
    };
    std::unordered_map<std::string, long> next;  // where a base taken already got to
    for (size_t o = 0; o < occurrences.size(); ++o) {
      if (occurrences[o].label.empty()) continue;
      std::string base = SegmentName(occurrences[o].label);
      if (take(o, base)) continue;
      // Only a base that clashed gets an entry here. For the labels Bolt, Bolt-2, Bolt in that
      // order, the third tries Bolt-2, finds it taken and becomes Bolt-3.
      for (long& suffix = next.emplace(base, 2).first->second;; ++suffix) {
        std::string candidate = base + "-" + std::to_string(suffix);
        if (take(o, candidate)) break;
      }
    }
    // One counter per product, starting at 1: unnamed placements of Bolt become Bolt-1, Bolt-2 and
    // so on, passing over numbers that named occurrences already hold.
    std::vector<long> unnamed(products.size(), 0);
    for (size_t o = 0; o < occurrences.size(); ++o) {
      const Occurrence& occurrence = occurrences[o];
      if (!occurrence.label.empty()) continue;
      const std::string& product = products[occurrence.product].identifier;
      std::string candidate;
      do {
        candidate = product + "-" + std::to_string(++unnamed[occurrence.product]);
      } while (!take(o, candidate));
    }
  }
  // Shape occurrences: IDENTIFIER.shape, unique without a table: occurrence identifiers are
  // unique among themselves, root products' among themselves, and only a name ending in ".shape"
  // is taken before a root's; so a root whose product shares an occurrence's identifier is the
  // one clash, and ".shape-2" settles it (what making each name unique in this order gives).
  auto hasShape = [this](int product) {
    return !products[product].assembly && products[product].shape >= 0;
  };
  for (Occurrence& occurrence : occurrences)
    occurrence.hasShape = hasShape(occurrence.product) ? 1 : 0;
  for (Root& root : roots) {
    // The key is the bare product identifier and the value the root's position. emplace keeps the
    // first entry, so a product listed twice among the roots resolves to the earlier one.
    _rootByIdentifier.emplace(products[root.product].identifier, &root - roots.data());
    root.hasShape = hasShape(root.product) ? 1 : 0;
    if (!root.hasShape) continue;
    const int clash = FindOccurrence(products[root.product].identifier);
    // An occurrence without a shape has no ".shape" name to clash with, so sharing its identifier
    // alone needs no suffix.
    const bool taken = clash >= 0 && occurrences[clash].hasShape;
    root.shapeSuffix = taken ? 2 : 0;
  }

  // The expanded tree's size: products come after everything they place, so one pass counts it.
  counts = VORStepImport::Counts();
  for (size_t index = 0; index < products.size(); ++index) {
    Product& product = products[index];
    // A bolt has 1 row and 1 pick path; a bracket placing 4 bolts has 5 and 4; a machine placing 2
    // such brackets has 11 and 8. Reuse multiplies at each level, hence the sums that stop at
    // LONG_MAX.
    product.rows = 1;
    product.pickPaths = hasShape(static_cast<int>(index)) ? 1 : 0;
    for (int o : product.occurrences) {
      const Product& child = products[occurrences[o].product];
      product.rows = SaturatedAdd(product.rows, child.rows);
      product.pickPaths = SaturatedAdd(product.pickPaths, child.pickPaths);
    }
  }
  // Unless it saturates, the row total equals what Visit returns when no visitor stops it.
  for (const Root& root : roots) {
    counts.rows = SaturatedAdd(counts.rows, products[root.product].rows);
    counts.pickPaths = SaturatedAdd(counts.pickPaths, products[root.product].pickPaths);
  }
  counts.products = static_cast<long>(products.size());
  counts.occurrences = static_cast<long>(occurrences.size());
  // Counts products that have a shape, not meshes: two products sharing one mesh count as two.
  for (size_t p = 0; p < products.size(); ++p) counts.shapes += hasShape(static_cast<int>(p)) ? 1 : 0;
  // Each placement counts once here, however often its parent is placed; pickPaths counts the
  // expanded tree instead.
  for (const Occurrence& occurrence : occurrences) counts.shapeOccurrences += occurrence.hasShape;
  for (const Root& root : roots) counts.shapeOccurrences += root.hasShape;
  return true;
}

// Gives the occurrence's position, or a negative number when none has that identifier. The table
// stores no names, so it compares through the callback.
int VORStepModel::FindOccurrence(std::string_view identifier) const {
  return _occurrenceNames.Find(identifier, VORStepNameTable::Hash(identifier),
                               [this](int o) -> const std::string& {
                                 return occurrences[o].identifier;
                               });
}

// The position must be valid, as in the other object getters. The object is made on the first call
// and shared by every path that runs through this product.
VORStepNavObject* VORStepModel::ProductObject(int product) const {
  const Product& p = products[product];
  return MadeOnce(p.object, p.identifier, ProductType, 1);
}

// Null for an assembly or a part without a shape, as well as when the object can't be made.
VORStepNavObject* VORStepModel::ProductShapeObject(int product) const {
  const Product& p = products[product];
  if (p.assembly || p.shape < 0) return nullptr;
  return MadeOnce(p.shapeObject, p.identifier + ".shape", ShapeType, 0);
}

VORStepNavObject* VORStepModel::OccurrenceObject(int occurrence) const {
  const Occurrence& o = occurrences[occurrence];
  return MadeOnce(o.object, o.identifier, OccurrenceType, 1);
}

VORStepNavObject* VORStepModel::OccurrenceShapeObject(int occurrence) const {
  const Occurrence& o = occurrences[occurrence];
  if (!o.hasShape) return nullptr;
  return MadeOnce(o.shapeObject, ShapeName(o.identifier, o.shapeSuffix), ShapeOccurrenceType, 0);
}

VORStepNavObject* VORStepModel::RootShapeObject(int root) const {
  const Root& r = roots[root];
  if (!r.hasShape) return nullptr;
  return MadeOnce(r.shapeObject, ShapeName(products[r.product].identifier, r.shapeSuffix),
                  ShapeOccurrenceType, 0);
}

// Tells whether the walk ends at a part with a shape. Only the last step counts, and walk.shape is
// not looked at.
bool VORStepModel::Pickable(const Walk& walk) const {
  return walk.occurrences.empty() ? roots[walk.root].hasShape != 0
                                  : occurrences[walk.occurrences.back()].hasShape != 0;
}

// Must build the same name as OccurrenceShapeObject and RootShapeObject, since Resolve compares
// path text with it. Empty when the walk ends at nothing pickable.
std::string VORStepModel::ShapeIdentifier(const Walk& walk) const {
  if (!Pickable(walk)) return std::string();
  if (walk.occurrences.empty()) {
    const Root& root = roots[walk.root];
    return ShapeName(products[root.product].identifier, root.shapeSuffix);
  }
  const Occurrence& last = occurrences[walk.occurrences.back()];
  return ShapeName(last.identifier, last.shapeSuffix);
}

// Reads what PathName writes after "name:", such as "Machine/Bracket-1/Bolt-2/Bolt-2.shape": a
// root product, then occurrences, then perhaps a shape occurrence. When it returns false, walk may
// be partly filled and must not be used.
bool VORStepModel::Resolve(const std::string& rest, Walk* walk) const {
  walk->root = -1;
  walk->occurrences.clear();
  walk->shape = 0;
  size_t begin = 0;
  int product = -1;
  bool placesPart = false;  // the last step places a part: only its shape occurrence lies below
  // The <= lets an empty text, or the end after a trailing slash, through as one empty segment. It
  // matches no identifier, so "Machine/" is refused.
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
      placesPart = roots[walk->root].hasShape != 0;
      continue;
    }
    if (placesPart) {
      if (segment != ShapeIdentifier(*walk)) return false;
      walk->shape = 1;
      continue;
    }
    const int found = FindOccurrence(segment);
    if (found < 0) return false;
    const Occurrence& occurrence = occurrences[found];
    // Identifiers are unique over the whole model, so the lookup finds an occurrence anywhere;
    // this accepts it only directly below the product reached so far.
    if (occurrence.parent != product) return false;
    walk->occurrences.push_back(found);
    product = occurrence.product;
    placesPart = occurrence.hasShape != 0;
  }
  return walk->root >= 0;
}

// Adds the root product, the occurrences from the top down and, when walk.shape is set, the shape
// occurrence. If one object is missing the whole path is released and null returned, so no caller
// gets a path with a gap.
VORPathElement* VORStepModel::MakePath(const Walk& walk) const {
  VORPathElement* path = new VORPathElement;
  if (!path) return nullptr;
  const Root& root = roots[walk.root];
  bool made = true;
  auto add = [&](VORStepNavObject* object) {
    if (object)
      path->AddChildElement(object);
    else
      made = false;
  };
  add(ProductObject(root.product));
  for (int o : walk.occurrences) add(OccurrenceObject(o));
  if (walk.shape)
    add(walk.occurrences.empty() ? RootShapeObject(walk.root)
                                 : OccurrenceShapeObject(walk.occurrences.back()));
  if (made) return path;
  path->Release();
  return nullptr;
}

// The root stands under its product's identifier, as it has no occurrence of its own:
// "pump:Machine/Bracket-1".
std::string VORStepModel::PathName(const Walk& walk) const {
  const Root& root = roots[walk.root];
  std::string text = name + ":" + products[root.product].identifier;
  for (int o : walk.occurrences) text += "/" + occurrences[o].identifier;
  if (walk.shape) text += "/" + ShapeIdentifier(walk);
  return text;
}

// What a row shows when the file names it not: its made-up identifier, but in the file's own
// words where it is made of them (an unnamed placement of "Gehäuse" shows "Gehäuse-1", not
// the path segment "Geh_use-1"; an unnamed root its file's stem as written).
std::string VORStepModel::MadeUpLabel(int occurrence, int product) const {
  const Product& of = products[product];
  // A negative occurrence means a root. With the stem "Gehäuse", the identifier "Geh_use-2" shows
  // as "Gehäuse-2": the cleaned stem is cut off the front and the suffix kept.
  if (occurrence < 0) {
    const bool fromStem = !fileStem.empty() && of.identifier.compare(0, SegmentName(fileStem).size(),
                                                                     SegmentName(fileStem)) == 0;
    return fromStem ? fileStem + of.identifier.substr(SegmentName(fileStem).size()) : of.identifier;
  }
  const std::string& identifier = occurrences[occurrence].identifier;
  // With an unnamed product there are no words of the file to put back, so the identifier is shown
  // as it is.
  if (of.label.empty() || identifier.compare(0, of.identifier.size(), of.identifier) != 0)
    return identifier;
  return of.label + identifier.substr(of.identifier.size());
}

VORStepImport::Row VORStepModel::RowOf(const Walk& walk) const {
  // A walk to a shape occurrence gives the row of the part above it, since shapes have no rows of
  // their own; the copy leaves the caller's walk alone.
  Walk row = walk;
  row.shape = 0;
  VORStepImport::Row out;
  out.pathName = PathName(row);
  const Root& root = roots[walk.root];
  const int product = walk.occurrences.empty() ? root.product
                                               : occurrences[walk.occurrences.back()].product;
  out.label = walk.occurrences.empty() ? products[product].label
                                       : occurrences[walk.occurrences.back()].label;
  // Has to be read before the next line fills an empty label, or made-up names would count as the
  // file's.
  out.named = out.label.empty() ? 0 : 1;
  if (out.label.empty()) out.label = MadeUpLabel(walk.occurrences.empty() ? -1 : walk.occurrences.back(), product);
  out.coreType = walk.occurrences.empty() ? PLMCoreReference : PLMCoreInstance;
  out.depth = static_cast<int>(walk.occurrences.size());
  out.isAssembly = products[product].assembly;
  if (Pickable(walk)) out.pickPathName = out.pathName + "/" + ShapeIdentifier(walk);
  return out;
}

// Goes depth first, each parent before what it places, in the tables' order. One Walk is reused
// throughout, so a visitor that keeps it must copy it. The count returned includes the row at
// which the visitor stopped.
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
    // Popped before the result is looked at, so the walk is back as the caller had it even when a
    // stop unwinds every level.
    walk.occurrences.pop_back();
    if (!more) return false;
  }
  return true;
}
