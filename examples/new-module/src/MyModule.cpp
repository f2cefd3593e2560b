// The module's commands, each registered by its class name with an exported factory: a session's
// 'start MyPartCounter' creates one.

#include "MyPartCounter.h"
#include "MySelectionLister.h"
#include "VORModuleFactory.h"

VOR_COMMAND_FACTORY(MyPartCounter);
VOR_COMMAND_FACTORY(MySelectionLister);
