#ifndef VORListPtrVORPathElement_h
#define VORListPtrVORPathElement_h

#include "VORHostExport.h"

class VORPathElement;

// A 1-based list of raw pointers to VORPathElement. It takes no references: whoever appends
// an element decides who holds it. Appending is amortised constant time, indexing constant.
//
// Memory: every allocation goes through VORValueAllocator, whose policy is infallible: no call
// fails for want of memory and none throws; a shortage ends the process with a line on stderr.
class VORHOST_API VORListPtrVORPathElement {
 public:
  // The argument is an initial capacity hint; 0 is the usual value. The list starts empty.
  explicit VORListPtrVORPathElement(int initialCapacity = 0);
  ~VORListPtrVORPathElement();
  VORListPtrVORPathElement(const VORListPtrVORPathElement&) = delete;
  VORListPtrVORPathElement& operator=(const VORListPtrVORPathElement&) = delete;

  int Size() const;
  void Append(VORPathElement* element);
  // Position 1..Size(), borrowed; out of range gives null.
  VORPathElement* operator[](int position) const;
  void RemoveAll();

 private:
  struct Data;
  Data* _d;
};

#endif
