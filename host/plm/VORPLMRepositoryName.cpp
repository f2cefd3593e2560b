/*
 * Builds named repositories and defines the shared null one, default-constructed.
 */
#include "VORPLMRepositoryName.h"

VORPLMRepositoryName::VORPLMRepositoryName(const VORString& name) : _name(name) {}

const VORPLMRepositoryName VORPLMRepositoryName_Null;
