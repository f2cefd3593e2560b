#ifndef VORPLMCoreType_h
#define VORPLMCoreType_h

// The six PLM core types. A type registry may also declare a core type with another value (see
// VORPLMTypeRegistry); code that indexes by this value must check the range.
enum VORPLMCoreType {
  PLMCoreReference = 0,
  PLMCoreInstance = 1,
  PLMCoreRepReference = 2,
  PLMCoreRepInstance = 3,
  PLMConnection = 4,
  PLMPort = 5,
};

#endif
