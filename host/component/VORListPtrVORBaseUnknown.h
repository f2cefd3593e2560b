#ifndef VORListPtrVORBaseUnknown_h
#define VORListPtrVORBaseUnknown_h

#include "VORHostExport.h"

class VORBaseUnknown;

// A 1-based list of raw pointers to VORBaseUnknown. It takes no references: whoever appends
// an element decides who holds it. Appending is amortised constant time, indexing constant.
//
// Memory: every allocation goes through VORValueAllocator, whose policy is infallible: no call
// fails for want of memory and none throws; a shortage ends the process with a line on stderr.
class VORHOST_API VORListPtrVORBaseUnknown {
 public:
  // The argument is an initial capacity hint; 0 is the usual value. The list starts empty.
  explicit VORListPtrVORBaseUnknown(int initialCapacity = 0);
  ~VORListPtrVORBaseUnknown();
  VORListPtrVORBaseUnknown(const VORListPtrVORBaseUnknown&) = delete;
  VORListPtrVORBaseUnknown& operator=(const VORListPtrVORBaseUnknown&) = delete;

  int Size() const;
  void Append(VORBaseUnknown* element);
  // Position 1..Size(), borrowed; out of range gives null.
  VORBaseUnknown* operator[](int position) const;
  void RemoveAll();

 private:
  struct Data;
  Data* _d;
};

#endif
