#ifndef VORPLMTypeId_h
#define VORPLMTypeId_h

#include "VORHostExport.h"
#include "VORString.h"

// The type of a stored object, by name. A default-constructed type id is empty (null name).
class VORHOST_API VORPLMTypeId {
 public:
  VORPLMTypeId();
  explicit VORPLMTypeId(const VORString& typeName);
  const VORString& GetTypeName() const;
  int IsNull() const;

 private:
  VORString _typeName;
};

#endif
