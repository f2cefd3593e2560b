#ifndef VORPLMTypeH_h
#define VORPLMTypeH_h

#include "VORHostExport.h"
#include "VORPLMCoreType.h"
#include "VORPLMRepositoryName.h"
#include "VORPLMTypeId.h"
#include "VORTypes.h"

// A handle on a PLM type of a repository, answering questions from the host's type registry.
class VORHOST_API VORPLMTypeH {
 public:
  // The handle is made on every pick, in line: its members share the arguments' text (by
  // assignment) rather than copy it. The reference host has one repository: the name is kept
  // but does not change answers.
  VORPLMTypeH(const VORPLMTypeId& type, const VORPLMRepositoryName& repository) {
    _type = type;
    _repository = repository;
  }

  // 0 with coreType set to the type's core-type value when the registry declares the type a core
  // type; E_FAIL with coreType untouched when the type is declared but is not a core type, is not
  // declared at all, or is empty. The value may lie outside the six of VORPLMCoreType when the
  // registry was told so.
  HRESULT IsIRPCType(VORPLMCoreType& coreType) const;

 private:
  VORPLMTypeId _type;
  VORPLMRepositoryName _repository;
};

#endif
