#ifndef VORListValVORBaseUnknown_var_h
#define VORListValVORBaseUnknown_var_h

#include "VORBaseUnknown_var.h"
#include "VORCollec.h"
#include "VORHostExport.h"

// A 1-based list of handles; each element holds its own reference. Appending is amortised
// constant time, indexing constant.
//
// Memory: every allocation goes through VORValueAllocator, whose policy is infallible: no call
// fails for want of memory and none throws; a shortage ends the process with a line on stderr.
class VORHOST_API VORListValVORBaseUnknown_var {
 public:
  VORListValVORBaseUnknown_var();
  ~VORListValVORBaseUnknown_var();
  VORListValVORBaseUnknown_var(const VORListValVORBaseUnknown_var&) = delete;
  VORListValVORBaseUnknown_var& operator=(const VORListValVORBaseUnknown_var&) = delete;

  int Size() const;
  // The list takes a reference of its own (a null handle is stored as null).
  void Append(const VORBaseUnknown_var& handle);
  // The same for a handle about to go away: its reference moves into the list, so appending a
  // temporary handle costs no extra AddRef/Release pair.
  void Append(VORBaseUnknown_var&& handle);
  // Position 1..Size(); out of range gives a null handle (a shared instance).
  VORBaseUnknown_var& operator[](int position);
  const VORBaseUnknown_var& operator[](int position) const;
  // Empties the list, releasing every element's reference.
  void RemoveAll(VORCollec::MemoryHandling handling = VORCollec::ReleaseAllocation);

 private:
  struct Data;
  Data* _d;
};

#endif
