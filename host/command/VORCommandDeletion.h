#ifndef VORCommandDeletion_h
#define VORCommandDeletion_h

#include "VORHostExport.h"

class VORCommand;

// Destroys command now. Null, or a command already destroyed, is ignored (and counted as a host
// fault when it is not null). The caller must not be running inside that command's own call.
VORHOST_API void VORCommandDeletion(VORCommand* command);

#endif
