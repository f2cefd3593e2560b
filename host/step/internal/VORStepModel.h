#ifndef VORStepModel_h
#define VORStepModel_h

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include <TopLoc_Location.hxx>
#include <TopoDS_Shape.hxx>

#include "VORStepImport.h"

class VORBaseUnknown;
class VORPathElement;
class VORStepNavObject;

// What an import holds: the products and occurrences of the file, each once, with their host
// objects (one reference each) and their geometry, and the name tables that turn path names into
// paths. Built by VORStepReader; the expanded tree is walked on demand, never stored.
class VORStepModel {
 public:
  static const char* const ProductType;          // "StepProduct"
  static const char* const OccurrenceType;       // "StepOccurrence"
  static const char* const ShapeType;            // "StepShape"
  static const char* const ShapeOccurrenceType;  // "StepShapeOccurrence"

  struct Product {
    std::string identifier;
    std::string label;
    int assembly = 0;              // an assembly (maybe without occurrences), not a part
    std::vector<int> occurrences;  // placed in this product, in the file's order
    TopoDS_Shape shape;            // a part's geometry; null for an assembly
    VORStepNavObject* object = nullptr;
    VORStepNavObject* shapeObject = nullptr;  // a part's geometry; null for an assembly
    long rows = 0;                            // rows of its expanded subtree, itself included
    long pickPaths = 0;                       // 3D-pickable paths below it (1 for a part)
  };
  struct Occurrence {
    std::string identifier;
    std::string label;
    int parent = -1;   // the product it is placed in
    int product = -1;  // the product it places
    TopLoc_Location location;
    VORStepNavObject* object = nullptr;
    VORStepNavObject* shapeObject = nullptr;  // when it places a part
  };
  struct Root {
    int product = -1;
    VORStepNavObject* shapeObject = nullptr;  // when the root is a part
  };

  VORStepModel() = default;
  ~VORStepModel();  // releases every object
  VORStepModel(const VORStepModel&) = delete;
  VORStepModel& operator=(const VORStepModel&) = delete;

  // Declares the four PLM types in the host's registry.
  static void DeclareTypes();

  // After the products and occurrences are in: makes every host object, names them uniquely and
  // counts the expanded tree. False when the host allocator failed (the caller drops the model).
  bool Finish();

  // The walk of a path name ("Root/Sub-1/Bolt-1[/Bolt-1.shape]", without "NAME:"): the root, the
  // occurrences, and whether it ends at a shape occurrence. False for a name that is no path.
  struct Walk {
    int root = -1;
    std::vector<int> occurrences;
    int shape = 0;
  };
  bool Resolve(const std::string& rest, Walk* walk) const;
  // The host path of a walk, with one reference for the caller; null when allocation fails.
  VORPathElement* MakePath(const Walk& walk) const;
  std::string PathName(const Walk& walk) const;
  VORStepImport::Row RowOf(const Walk& walk) const;
  // Visits the expanded tree's rows depth first; visit returns false to stop. Gives the count.
  long Visit(const std::function<bool(const Walk&)>& visit) const;

  std::string name;
  std::string filePath;
  std::string fileStem;  // names an unnamed root product
  std::vector<Product> products;
  std::vector<Occurrence> occurrences;
  std::vector<Root> roots;
  VORStepImport::Counts counts;

 private:
  bool VisitBelow(Walk& walk, int product, long* count,
                  const std::function<bool(const Walk&)>& visit) const;

  std::unordered_map<std::string, int> _rootByIdentifier;
  std::unordered_map<std::string, int> _occurrenceByIdentifier;
};

#endif
