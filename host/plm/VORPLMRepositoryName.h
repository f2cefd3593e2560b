#ifndef VORPLMRepositoryName_h
#define VORPLMRepositoryName_h

#include "VORHostExport.h"
#include "VORString.h"

// The name of a PLM repository; the null repository name means "the default repository".
class VORHOST_API VORPLMRepositoryName {
 public:
  VORPLMRepositoryName() = default;  // in line: every type handle makes one
  explicit VORPLMRepositoryName(const VORString& name);
  const VORString& GetName() const { return _name; }

 private:
  VORString _name;
};

extern VORHOST_API const VORPLMRepositoryName VORPLMRepositoryName_Null;

#endif
