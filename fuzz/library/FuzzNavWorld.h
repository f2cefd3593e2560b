#ifndef FuzzNavWorld_h
#define FuzzNavWorld_h

#include <string>
#include <vector>

#include "FuzzByteReader.h"
#include "RelNavObject.h"
#include "VORListValVORString.h"
#include "VORPathElement.h"

// Paths and objects built from fuzzer bytes, with the facts a reference model of the agent needs.
// Everything it builds it releases in its destructor; the host's type registry is filled once.
class FuzzNavWorld {
 public:
  FuzzNavWorld();
  ~FuzzNavWorld();
  FuzzNavWorld(const FuzzNavWorld&) = delete;
  FuzzNavWorld& operator=(const FuzzNavWorld&) = delete;

  // An object of random traits; borrowed (the world keeps a reference).
  reliability::RelNavObject* Object(FuzzByteReader& in);
  // A path of 0..5 random objects, root to leaf; borrowed.
  VORPathElement* Path(FuzzByteReader& in);
  // A list of 0..4 names drawn from the six core-type names, "Action" and "" ; owned by the caller.
  static void Names(FuzzByteReader& in, VORListValVORString& names);

  // The core-type value of an object's descriptor type: 0..5, or another value for the declared
  // out-of-range core type, or -1 when the type is not a core type (or not declared).
  static int CoreTypeOf(const reliability::RelNavObjectTraits& traits);
  // The agent's name for a core-type value, "" outside 0..5.
  static std::string CoreTypeName(int value);

 private:
  std::vector<reliability::RelNavObject*> _objects;
  std::vector<VORPathElement*> _paths;
};

#endif
