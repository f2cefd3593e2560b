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

  // Whether an object's descriptor type is a core type, and its value in *value: 0..5, or a value
  // outside them for the two declared out-of-range core types.
  static bool CoreTypeOf(const reliability::RelNavObjectTraits& traits, int* value);
  // The agent's name for a core-type value, "" outside 0..5.
  static std::string CoreTypeName(int value);

 private:
  std::vector<reliability::RelNavObject*> _objects;
  std::vector<VORPathElement*> _paths;
};

#endif
