#ifndef VORImmZEPGenCmdExport_h
#define VORImmZEPGenCmdExport_h

// The plug-in is built with hidden visibility: only what is marked with this macro is exported.
#define VORIMMZEPGENCMD_API __attribute__((visibility("default")))

#endif
