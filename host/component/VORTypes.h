#ifndef VORTypes_h
#define VORTypes_h

#include <cstdint>

// Result codes of the component model. Success is any value that is not negative.
typedef int32_t HRESULT;
#define S_OK ((HRESULT)0)
#define E_FAIL ((HRESULT)0x80004005)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

// The host's booleans are integers (non-zero is true); action methods return an 8-bit boolean.
typedef unsigned char VORBoolean;
#define VORTrue ((VORBoolean)1)
#define VORFalse ((VORBoolean)0)

typedef unsigned long ULONG;

class VORBaseUnknown;

// A command factory: takes the one untyped argument of the host and returns the new command, or
// null when it cannot be allocated. The command engine owns what it returns.
typedef VORBaseUnknown* (*VORCommandFactory)(void* argument);

#endif
