#ifndef VORSO_h
#define VORSO_h

#include "VORBaseUnknown.h"
#include "VORHostExport.h"

class VORPathElement;

// A set of paths, in the order they were added; each non-null entry holds a reference. Entries
// may be null.
class VORHOST_API VORSO : public VORBaseUnknown {
 public:
  VORSO();
  ~VORSO() override;

  void AddElement(VORPathElement* path);
  int GetSize() const;
  // Position 0..GetSize()-1, borrowed; null for a null entry or out of range.
  VORPathElement* operator[](int position) const;
  void Empty();

 private:
  struct Data;
  Data* _d;
};

#endif
