#ifndef VORStepExport_h
#define VORStepExport_h

// Symbols of the STEP importer library, built with hidden visibility: only what its headers
// declare with VORSTEP_API is part of its interface.
#define VORSTEP_API __attribute__((visibility("default")))

#endif
