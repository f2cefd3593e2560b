/*
 * Turns fuzzer bytes into navigation objects, paths and name lists, and answers from its own
 * tables which core type an object has. The position of a name in kTypeNames links the two sides:
 * DeclareTypesOnce registers by it, Object picks by it and CoreTypeOf searches by it. Whatever
 * Object and Path create is recorded in the world, whose destructor releases it.
 */
#include "FuzzNavWorld.h"

#include <cstring>

#include "VORPLMTypeRegistry.h"

namespace {

// Positions 0..5 are also the core values; 6 and 9 get values outside that range, 7 is declared
// without one, and 8 is not declared here.
const char* const kTypeNames[] = {"FuzzRef",     "FuzzInst",    "FuzzRepRef", "FuzzRepInst",
                                  "FuzzCnx",     "FuzzPort",    "FuzzOdd",    "FuzzPlain",
                                  "FuzzUnknown", "FuzzNegative"};
const int kOddCoreValue = 42;
const int kNegativeCoreValue = -7;
const char* const kAgentNames[] = {"PLMCoreReference",   "PLMCoreInstance", "PLMCoreRepReference",
                                   "PLMCoreRepInstance", "PLMConnection",   "PLMPort"};

void DeclareTypesOnce() {
  static bool declared = false;
  if (declared) return;
  declared = true;
  for (int v = 0; v < 6; ++v) VORPLMTypeRegistry::DeclareCoreType(kTypeNames[v], v);
  VORPLMTypeRegistry::DeclareCoreType(kTypeNames[6], kOddCoreValue);
  VORPLMTypeRegistry::DeclareType(kTypeNames[7]);
  VORPLMTypeRegistry::DeclareCoreType(kTypeNames[9], kNegativeCoreValue);
}

}  // namespace

FuzzNavWorld::FuzzNavWorld() {
  DeclareTypesOnce();
}

FuzzNavWorld::~FuzzNavWorld() {
  for (VORPathElement* p : _paths) p->Release();
  for (reliability::RelNavObject* o : _objects) o->Release();
}

reliability::RelNavObject* FuzzNavWorld::Object(FuzzByteReader& in) {
  // Bits 4, 8 and 16 switch a trait off, so exhausted input (0) gives a readable FuzzRef with an
  // implementation; 5 gives a descriptor whose id is unreadable.
  uint8_t bits = in.Byte();
  reliability::RelNavObjectTraits t;
  t.descriptor = bits & 1;
  t.treeNode = bits & 2;
  t.idReadable = !(bits & 4);
  t.typeReadable = !(bits & 8);
  t.hasImpl = !(bits & 16);
  t.typeName = kTypeNames[in.Below(10)];
  reliability::RelNavObject* object = new reliability::RelNavObject(t);
  if (object) _objects.push_back(object);
  return object;
}

VORPathElement* FuzzNavWorld::Path(FuzzByteReader& in) {
  VORPathElement* path = new VORPathElement();
  if (!path) return nullptr;
  // Recorded before it is filled; its objects are recorded separately by Object.
  _paths.push_back(path);
  unsigned length = in.Below(6);
  for (unsigned i = 0; i < length; ++i) path->AddChildElement(Object(in));
  return path;
}

void FuzzNavWorld::Names(FuzzByteReader& in, VORListValVORString& names) {
  unsigned count = in.Below(5);
  for (unsigned i = 0; i < count; ++i) {
    unsigned pick = in.Below(8);
    names.Append(VORString(pick < 6 ? kAgentNames[pick] : pick == 6 ? "Action" : ""));
  }
}

// On false, as for FuzzPlain, *value is left untouched.
bool FuzzNavWorld::CoreTypeOf(const reliability::RelNavObjectTraits& traits, int* value) {
  for (int v = 0; v < 6; ++v) {
    if (std::strcmp(traits.typeName, kTypeNames[v]) == 0) return *value = v, true;
  }
  if (std::strcmp(traits.typeName, kTypeNames[6]) == 0) return *value = kOddCoreValue, true;
  if (std::strcmp(traits.typeName, kTypeNames[9]) == 0) return *value = kNegativeCoreValue, true;
  return false;
}

std::string FuzzNavWorld::CoreTypeName(int value) {
  return value >= 0 && value < 6 ? kAgentNames[value] : "";
}
