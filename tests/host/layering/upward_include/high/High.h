// A higher layer; including the lower one is fine.
#include "Low.h"
