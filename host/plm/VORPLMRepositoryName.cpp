/*
 * Wraps a repository's name and defines the shared null constant, whose name is left
 * default-constructed.
 */
#include "VORPLMRepositoryName.h"

VORPLMRepositoryName::VORPLMRepositoryName() = default;

VORPLMRepositoryName::VORPLMRepositoryName(const VORString& name) : _name(name) {}

const VORString& VORPLMRepositoryName::GetName() const {
  return _name;
}

const VORPLMRepositoryName VORPLMRepositoryName_Null;
