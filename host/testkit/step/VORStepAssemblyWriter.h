#ifndef VORStepAssemblyWriter_h
#define VORStepAssemblyWriter_h

#include <string>
#include <vector>

#include "VORStepExport.h"
#include "VORTypes.h"

// Writes small product structures as STEP files with Open CASCADE's own writer
// (STEPCAFControl_Writer), for tests and benchmarks that import what they wrote: boxes as parts,
// assemblies that place products at offsets. Products that nothing places are the file's roots.
class VORSTEP_API VORStepAssemblyWriter {
 public:
  // A part: a box of the given size. name null: the product carries no name. Gives its index.
  int AddPart(const char* name, double dx, double dy, double dz);
  // An assembly, empty until AddOccurrence places products in it. Gives its index.
  int AddAssembly(const char* name);
  // Places product in assembly at an offset; name null: an unnamed occurrence. E_FAIL for an
  // index out of range, a part as the assembly, or a product placed in itself.
  HRESULT AddOccurrence(int assembly, int product, const char* name, double x, double y, double z);

  // Writes the file (AP214). S_OK, or E_FAIL with *error (if not null) saying why.
  HRESULT Write(const char* filePath, std::string* error) const;

 private:
  struct Placement {
    int product;
    int named;
    std::string name;
    double x, y, z;
  };
  struct Product {
    int named;
    std::string name;
    int assembly;
    double dx, dy, dz;
    std::vector<Placement> placements;
  };
  std::vector<Product> _products;
};

#endif
