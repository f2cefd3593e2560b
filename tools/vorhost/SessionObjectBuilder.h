#ifndef SessionObjectBuilder_h
#define SessionObjectBuilder_h

#include "SessionStatement.h"

class VORBaseUnknown;

// Makes the navigation object an object line declares, with the facets it names: a navigation
// object descriptor whose identifier is the object's name and whose type is the declared one
// (or cannot be read), an immersive tree node, an implementation object.
class SessionObjectBuilder {
 public:
  // Carries one reference, which the caller releases; null when it cannot be allocated.
  static VORBaseUnknown* Build(const SessionStatement& statement);
};

#endif
