/*
 * Builds a type id from an unchecked name; an empty one makes IsNull non-zero.
 */
#include "VORPLMTypeId.h"

VORPLMTypeId::VORPLMTypeId(const VORString& typeName) : _typeName(typeName) {}

