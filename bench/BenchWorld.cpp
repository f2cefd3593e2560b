/*
 * Builds and owns the objects the benchmarks share. Create must come first, since the pooled paths
 * all start at the shared root it makes. The pools then grow on demand and are kept, so a later
 * request for the same or a smaller count costs no construction, and sets are built from the first
 * selection pool. Destroy gives back the references held here; paths from MakePath belong to the
 * caller.
 */
#include "BenchWorld.h"

#include <map>
#include <string>

#include "BenchNavObject.h"
#include "VORPLMTypeRegistry.h"
#include "VORPathElement.h"
#include "VORSO.h"

const char* const BenchWorld::kPartType = "BenchPart";
const char* const BenchWorld::kPortType = "BenchPort";

namespace {

VORBaseUnknown* sharedRoot = nullptr;
// One set per size, each holding the reference that Destroy releases.
std::map<int, VORSO*> sets;

}  // namespace

std::vector<VORPathElement*>& BenchWorld::Pool(int pool) {
  static std::vector<VORPathElement*> pools[2];
  return pools[pool ? 1 : 0];
}

std::vector<VORPathElement*>& BenchWorld::DecisionPool(const char* typeName) {
  // A null type name shares the pool of the empty string.
  static std::map<std::string, std::vector<VORPathElement*>> pools;
  return pools[typeName ? typeName : ""];
}

namespace {
// The pointers are kept, not the text, so a name passed to DecisionPaths must stay valid until
// Destroy.
std::vector<const char*> decisionTypes;  // the types DecisionPool was asked for
}  // namespace

void BenchWorld::Create() {
  VORPLMTypeRegistry::DeclareCoreType(kPartType, 0);  // PLMCoreReference
  VORPLMTypeRegistry::DeclareCoreType(kPortType, 5);  // PLMPort
  sharedRoot = new BenchNavObject(nullptr, false, false);
}

void BenchWorld::Destroy() {
  for (auto& entry : sets) entry.second->Release();
  sets.clear();
  for (int pool = 0; pool < 2; ++pool) {
    for (VORPathElement* path : Pool(pool)) path->Release();
    Pool(pool).clear();
    // clear alone would keep the vector's capacity allocated.
    Pool(pool).shrink_to_fit();
  }
  for (const char* type : decisionTypes) {
    for (VORPathElement* path : DecisionPool(type)) path->Release();
    DecisionPool(type).clear();
    DecisionPool(type).shrink_to_fit();
  }
  decisionTypes.clear();
  if (sharedRoot) sharedRoot->Release();
  sharedRoot = nullptr;
}

// The returned array holds only until a larger n makes the same pool grow, which can move it; the
// paths themselves stay. With n = 5, paths 0, 2 and 4 end in tree nodes, 1 and 3 in parts.
VORPathElement* const* BenchWorld::SelectionPaths(int n, int pool) {
  std::vector<VORPathElement*>& paths = Pool(pool);
  if (static_cast<int>(paths.size()) < n) {
    paths.reserve(static_cast<std::size_t>(n));
    while (static_cast<int>(paths.size()) < n) {
      const bool treeNode = paths.size() % 2 == 0;
      VORBaseUnknown* leaf = new BenchNavObject(treeNode ? nullptr : kPartType, treeNode, true);
      VORPathElement* path = new VORPathElement;
      path->AddChildElement(sharedRoot);
      path->AddChildElement(leaf);
      leaf->Release();  // the path holds it now
      paths.push_back(path);
    }
  }
  return paths.data();
}

VORPathElement* const* BenchWorld::DecisionPaths(int n, const char* typeName) {
  std::vector<VORPathElement*>& paths = DecisionPool(typeName);
  // An empty pool means a type not yet noted for Destroy. A repeated entry does no harm, as the
  // second pass finds the pool empty.
  if (paths.empty()) decisionTypes.push_back(typeName);
  if (static_cast<int>(paths.size()) < n) {
    paths.reserve(static_cast<std::size_t>(n));
    while (static_cast<int>(paths.size()) < n) {
      VORBaseUnknown* leaf = new BenchNavObject(typeName, false, true);
      VORPathElement* path = new VORPathElement;
      path->AddChildElement(sharedRoot);
      path->AddChildElement(leaf);
      leaf->Release();  // the path holds it now
      paths.push_back(path);
    }
  }
  return paths.data();
}

VORSO* BenchWorld::SelectionSet(int n) {
  VORSO*& set = sets[n];
  if (!set) {
    VORPathElement* const* paths = SelectionPaths(n);
    set = new VORSO;
    for (int i = 0; i < n; ++i) set->AddElement(paths[i]);
  }
  return set;
}

// Every object is new, the root included. With depth 3 and DescriptorAtLeaf only object 2 carries
// typeName; with depth 1 the single object is both root and leaf.
VORPathElement* BenchWorld::MakePath(int depth, DescriptorAt where, const char* typeName,
                                     bool treeNodeLeaf) {
  VORPathElement* path = new VORPathElement;
  for (int i = 0; i < depth; ++i) {
    const bool isRoot = i == 0;
    const bool isLeaf = i == depth - 1;
    const bool descriptor =
        (where == DescriptorAtRoot && isRoot) || (where == DescriptorAtLeaf && isLeaf);
    VORBaseUnknown* object =
        new BenchNavObject(descriptor ? typeName : nullptr, isLeaf && treeNodeLeaf, isLeaf);
    path->AddChildElement(object);
    object->Release();
  }
  return path;
}
