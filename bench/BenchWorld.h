#ifndef BenchWorld_h
#define BenchWorld_h

#include <vector>

class VORBaseUnknown;
class VORPathElement;
class VORSO;

// The objects every benchmark works on, built once and shared: a type registry with two core
// types, a shared root, and pools of selection-sized paths made on first use. Everything it makes
// it releases in Destroy, so that the run can end by checking that no component leaked.
class BenchWorld {
 public:
  // Type names declared in the host's registry: a part (PLMCoreReference), a port (PLMPort), and
  // a type that is not a core type.
  static const char* const kPartType;
  static const char* const kPortType;

  // Declares the types and makes the shared root. Call once, after VORHost::Reset.
  static void Create();
  // Releases every object made here. Call once after the benchmarks.
  static void Destroy();

  // The largest selection any benchmark uses.
  static const int kMaxPaths = 1000000;

  // n paths of depth 2 (the shared root, a leaf of its own with an implementation object), the
  // even ones with a tree-node leaf, the odd ones with a descriptor leaf of the part type.
  // Borrowed; the first n of the same pool for every n. pool 0 or 1: two disjoint pools.
  static VORPathElement* const* SelectionPaths(int n, int pool = 0);
  // n paths of depth 2 (the shared root, a descriptor leaf of typeName with an implementation
  // object), for the decisions made over many paths; borrowed, the first n of one pool per type.
  static VORPathElement* const* DecisionPaths(int n, const char* typeName);
  // A set of the first n selection paths, made once per n; borrowed.
  static VORSO* SelectionSet(int n);

  // A path of depth objects; the descriptor (of typeName) sits at the leaf or at the root; the leaf
  // may be a tree node. The caller releases it.
  enum DescriptorAt { NoDescriptor, DescriptorAtLeaf, DescriptorAtRoot };
  static VORPathElement* MakePath(int depth, DescriptorAt where, const char* typeName,
                                  bool treeNodeLeaf);

 private:
  static std::vector<VORPathElement*>& Pool(int pool);
  static std::vector<VORPathElement*>& DecisionPool(const char* typeName);
};

#endif
