#ifndef VORListValVORString_h
#define VORListValVORString_h

#include "VORHostExport.h"
#include "VORString.h"

// A 1-based list of strings, held by value. Appending is amortised constant time.
//
// Memory: every allocation goes through VORValueAllocator, whose policy is infallible: no call
// fails for want of memory and none throws; a shortage ends the process with a line on stderr.
class VORHOST_API VORListValVORString {
 public:
  VORListValVORString();
  VORListValVORString(const VORListValVORString& other);
  VORListValVORString& operator=(const VORListValVORString& other);
  ~VORListValVORString();

  int Size() const;
  void Append(const VORString& value);
  // Appends every string of other, in order (other may be this list).
  void Append(const VORListValVORString& other);
  // The 1-based position of the first string equal to value at or after position from; 0 when
  // absent or when from is out of 1..Size().
  int Locate(const VORString& value, int from = 1) const;
  // Position 1..Size(); out of range gives a null string (a shared, empty instance).
  const VORString& operator[](int position) const;
  void RemoveAll();

 private:
  struct Data;
  Data* _d;
};

#endif
