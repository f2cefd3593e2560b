/*
 * Wraps a type name string and counts both a null and a zero-length name as null.
 */
#include "VORPLMTypeId.h"

VORPLMTypeId::VORPLMTypeId() = default;

VORPLMTypeId::VORPLMTypeId(const VORString& typeName) : _typeName(typeName) {}

const VORString& VORPLMTypeId::GetTypeName() const {
  return _typeName;
}

int VORPLMTypeId::IsNull() const {
  return _typeName.IsNull() || _typeName.GetLengthInChar() == 0;
}
