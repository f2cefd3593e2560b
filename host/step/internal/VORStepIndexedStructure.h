#ifndef VORStepIndexedStructure_h
#define VORStepIndexedStructure_h

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "VORStepEntityIndex.h"
#include "VORStepParameters.h"
#include "VORStepProductTables.h"

class gp_Ax2;
class gp_Dir;

// The product structure of a STEP file read from the index of its entities, as
// VORStepStructureReader reads it from Open CASCADE's model (the same products, occurrences,
// roots, names and placements, in the same order), and the closure file of its distinct parts:
// the entities their geometry needs, for Open CASCADE to transfer. Each step gives false with
// Why() when the file holds what it does not read with certainty.
class VORStepIndexedStructure {
 public:
  // data: the file's bytes, borrowed for the object's life, indexed with up to 'threads'
  // threads. Throws std::bad_alloc (as Read does).
  bool Index(const char* data, size_t size, int threads);
  // Fills tables->products (labels, kinds, occurrences), occurrences and roots. progress (if
  // given) hears the share of it done (0 to 1) now and then, on the calling thread.
  bool Read(VORStepProductTables* tables, const std::function<void(double)>& progress = nullptr);
  const std::string& Why() const { return _why; }
  // The distinct parts: the products without occurrences, by their index.
  std::vector<int> PartProducts() const;
  // After Read: the closure file of some of the parts (empty for none), a file of the same
  // format that holds each of them whole, as a product of its own.
  bool Closure(const std::vector<int>& parts, std::string* text);
  // After Read: whether the groups' closures share nothing that gives a shape, so that each
  // group transfers apart as it would with the others (two parts of one solid do not). False
  // too (with Why()) for a closure that cannot be made.
  bool Disjoint(const std::vector<std::vector<int>>& groups);
  // The file's entity number of each product's definition, in the products' order.
  std::vector<int> ProductDefinitions() const {
    std::vector<int> numbers;
    for (const Product& product : _products)
      numbers.push_back(static_cast<int>(_definitions[product.definition].number));
    return numbers;
  }
  const VORStepEntityIndex& Entities() const { return _index; }

 private:
  using Values = std::vector<VORStepParameters::Value>;
  struct Definition {
    uint32_t number = 0;
    std::string label;
    std::vector<int> usages;  // that place something in it, in the file's order
    std::vector<uint32_t> shapes, shapeDefinitions, representations;
    int product = -1;
    int walking = 0;
  };
  struct Usage {
    uint32_t number = 0;
    std::string label;
    int parent = -1, child = -1;  // definitions
    int shapes = 0, placements = 0;
    uint32_t shape = 0, relationship = 0;
    uint32_t origin = 0, target = 0, originRep = 0, targetRep = 0;
    bool reversed = false, resolved = false, placed = false;
    double matrix[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  };
  struct Relationship {  // a placing one: rep1, rep2 and its item defined transformation
    uint32_t number = 0, rep1 = 0, rep2 = 0, transformation = 0;
    int used = 0;
  };
  struct Product {
    int definition;
    std::vector<int> occurrences;
  };
  struct Occurrence {
    int usage, parent, product;
  };

  bool Leave(const std::string& why);
  // A step of Read begins, share of its whole work, of about items items (each a Tick).
  bool Begin(double share, size_t items) const;
  void Tick() const;
  void Report(double done) const;
  std::string Named(uint32_t number) const;
  int Type(const char* name) const;
  bool Parsed(uint64_t number, int type, Values* values,
              const VORStepEntityIndex::Entity** found = nullptr);
  static const VORStepParameters::Value* Field(const Values& values, uint32_t n);
  static bool Reference(const Values& values, uint32_t n, uint32_t* number);
  static bool Text(const Values& values, uint32_t n, std::string* text, bool* present);
  static void References(std::string_view text, std::vector<uint32_t>* out);

  bool CheckTypes();
  bool IndexProducts();
  bool IndexShapes();
  bool Roots();
  bool Walk();
  bool ResolveUsage(Usage* usage);
  bool CheckContext(uint32_t representation);
  bool ContextInMillimetres(uint32_t representation);
  bool HoldsItem(uint32_t representation, uint32_t item);
  bool ParsedAs(uint32_t number, int type, Values* values, std::string* why) const;
  static bool Triple(const Values& values, uint32_t n, double xyz[3]);
  bool Direction(uint32_t number, gp_Dir* direction, Values* scratch, std::string* why) const;
  bool Axis(uint32_t number, gp_Ax2* axis, Values* scratch, std::string* why) const;
  bool PlaceUsage(Usage* usage, Values* scratch, std::string* why) const;
  bool Place(int threads);
  bool CheckAssemblies();
  bool Close(uint32_t number);
  bool InClosure(uint32_t number) const;
  bool Mark(const std::vector<int>& parts);
  void Write(std::string* text) const;
  bool Shareable(const VORStepEntityIndex::Entity& entity) const;
  void Fill(VORStepProductTables* tables) const;

  VORStepEntityIndex _index;
  std::function<void(double)> _progress;
  mutable double _stepBegin = 0.0, _stepShare = 0.0;  // of the whole read
  mutable size_t _stepItems = 0, _stepDone = 0;
  std::string _why;
  int _threads = 1;
  int _axisType = -1, _directionType = -1, _pointType = -1;
  std::vector<Definition> _definitions;
  std::unordered_map<uint32_t, int> _definitionIndex;
  std::vector<Usage> _usages;
  std::unordered_map<uint32_t, int> _usageIndex;
  std::unordered_set<std::string> _namelessIds;
  std::unordered_map<uint32_t, int> _shapeOfUsage;       // product definition shape -> usage
  std::unordered_map<uint32_t, int> _shapeOfDefinition;  // product definition shape -> definition
  std::unordered_map<uint32_t, int> _representationUses;
  std::unordered_map<uint32_t, int> _representationDefinition;  // -1: not a product's
  std::unordered_map<uint32_t, Relationship> _relationships;
  std::unordered_set<uint32_t> _plainRelated;
  std::unordered_map<uint32_t, bool> _contextInMillimetres;
  std::unordered_map<uint32_t, bool> _representationInMillimetres;
  std::unordered_map<uint32_t, std::unordered_set<uint32_t>> _items;
  std::vector<int> _rootDefinitions;
  std::vector<Product> _products;
  std::vector<Occurrence> _occurrences;
  std::vector<int> _roots;
  std::unordered_map<size_t, std::string> _trimmed;  // presentations' parameters, by position
  std::vector<char> _inClosure;                      // by position in the index
};

#endif
