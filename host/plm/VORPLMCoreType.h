#ifndef VORPLMCoreType_h
#define VORPLMCoreType_h

// The six PLM core types. A type registry may also declare a core type with another value (see
// VORPLMTypeRegistry); code that indexes by this value must check the range. The underlying type
// is int so that such a value is a valid VORPLMCoreType, not undefined behaviour.
enum VORPLMCoreType : int {
  PLMCoreReference = 0,
  PLMCoreInstance = 1,
  PLMCoreRepReference = 2,
  PLMCoreRepInstance = 3,
  PLMConnection = 4,
  PLMPort = 5,
};

#endif
