#ifndef VORPLMTypeId_h
#define VORPLMTypeId_h

#include "VORHostExport.h"
#include "VORString.h"

// The type of a stored object, by name. A default-constructed type id is empty (null name).
class VORHOST_API VORPLMTypeId {
 public:
  // In line: a pick makes one and asks it, and the calls would cost more than the work.
  VORPLMTypeId() = default;
  explicit VORPLMTypeId(const VORString& typeName);
  const VORString& GetTypeName() const { return _typeName; }
  int IsNull() const { return _typeName.IsNull() || _typeName.GetLengthInChar() == 0; }

 private:
  VORString _typeName;
};

#endif
