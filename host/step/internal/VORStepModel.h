#ifndef VORStepModel_h
#define VORStepModel_h

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "VORStepImport.h"
#include "VORStepNameTable.h"
#include "VORStepProductTables.h"

class VORBaseUnknown;
class VORPathElement;
class VORStepNavObject;

// What an import holds: the products and occurrences of the file, each once, with their host
// objects (one reference each) and their geometry, and the name tables that turn path names into
// paths. Built from the product tables of a read; the expanded tree is walked on demand, never
// stored. Nothing here touches Open CASCADE.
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
    int shape = -1;                // a part's mesh in meshes; -1 without geometry
    uint32_t colour = 0;           // 0xRRGGBBAA, 0 when the file gives none
    // Made when first asked for (ProductObject, ProductShapeObject), not at import.
    mutable VORStepNavObject* object = nullptr;
    mutable VORStepNavObject* shapeObject = nullptr;  // a part's geometry; never for an assembly
    long rows = 0;                            // rows of its expanded subtree, itself included
    long pickPaths = 0;                       // 3D-pickable paths below it (1 for a part)
  };
  struct Occurrence {
    std::string identifier;
    std::string label;
    int parent = -1;   // the product it is placed in
    int product = -1;  // the product it places
    double matrix[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};  // placement in the parent
    // Made when first asked for (OccurrenceObject, OccurrenceShapeObject), not at import.
    mutable VORStepNavObject* object = nullptr;
    mutable VORStepNavObject* shapeObject = nullptr;  // when it places a part
    int hasShape = 0;                                 // it places a part with geometry
    long shapeSuffix = 0;  // its shape occurrence is IDENTIFIER.shape, or IDENTIFIER.shape-N
  };
  struct Root {
    int product = -1;
    mutable VORStepNavObject* shapeObject = nullptr;  // made when first asked for
    int hasShape = 0;                                 // the root is a part with geometry
    long shapeSuffix = 0;
  };

  VORStepModel() = default;
  ~VORStepModel();  // releases every object
  VORStepModel(const VORStepModel&) = delete;
  VORStepModel& operator=(const VORStepModel&) = delete;

  // Declares the four PLM types in the host's registry.
  static void DeclareTypes();
  // A name made a path segment: characters other than letters, digits, '_', '-', '.' become
  // '_', one for each UTF-8 character (a lead byte and its continuation bytes), one for a
  // stray byte.
  static std::string SegmentName(const std::string& name);

  // Takes the tables' products, occurrences, roots and meshes, names them uniquely and counts
  // the expanded tree. Host objects are made when first asked for: a million parts cost no
  // million objects until something walks them all. False when the host allocator failed (the
  // caller drops the model).
  bool Build(VORStepProductTables&& tables);
  // Whether tables hold a model Build can take: every index in range, occurrences only in
  // assemblies, each occurrence in the product that lists it, products after everything they place (so no product contains itself),
  // nested at most MaxDepth levels, meshes whose triangles index their own vertices. False with
  // *error saying what is wrong. The tables may come from a damaged or foreign file.
  static bool Check(const VORStepProductTables& tables, std::string* error);
  static const int MaxDepth = 4000;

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
  std::string MadeUpLabel(int occurrence, int product) const;
  // The host object of each item, made on first call and kept (one reference, the model's);
  // null when the allocator fails or the item has no such object (a shape of an assembly).
  VORStepNavObject* ProductObject(int product) const;
  VORStepNavObject* ProductShapeObject(int product) const;
  VORStepNavObject* OccurrenceObject(int occurrence) const;
  VORStepNavObject* OccurrenceShapeObject(int occurrence) const;
  VORStepNavObject* RootShapeObject(int root) const;
  // The identifier of the shape occurrence below a walk's last step; empty when it places none.
  std::string ShapeIdentifier(const Walk& walk) const;
  // Whether a walk's last step places a part with geometry (so has a shape occurrence below).
  bool Pickable(const Walk& walk) const;
  // Visits the expanded tree's rows depth first; visit returns false to stop. Gives the count.
  long Visit(const std::function<bool(const Walk&)>& visit) const;

  std::string name;
  std::string filePath;
  std::string fileStem;  // names an unnamed root product
  std::vector<Product> products;
  std::vector<Occurrence> occurrences;
  std::vector<Root> roots;
  std::vector<VORStepProductTables::Mesh> meshes;
  std::vector<std::string> warnings;
  double deflection = 0.0;
  VORStepImport::Counts counts;

 private:
  bool Finish();
  // The occurrence with that identifier, or -1.
  int FindOccurrence(std::string_view identifier) const;
  bool VisitBelow(Walk& walk, int product, long* count,
                  const std::function<bool(const Walk&)>& visit) const;

  std::unordered_map<std::string, int> _rootByIdentifier;
  VORStepNameTable _occurrenceNames;  // the occurrences by identifier
};

#endif
