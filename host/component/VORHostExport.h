#ifndef VORHostExport_h
#define VORHostExport_h

// Symbols of the reference host library. The host is built with hidden visibility too, so only
// what its headers declare with VORHOST_API is part of its interface.
#if defined(VORHOST_BUILDING)
#define VORHOST_API __attribute__((visibility("default")))
#else
#define VORHOST_API __attribute__((visibility("default")))
#endif

#endif
