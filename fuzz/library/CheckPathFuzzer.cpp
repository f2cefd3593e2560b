// Fuzzes the agent's path check: random name lists (given to the constructor and to the setters)
// and random paths of random objects. Each answer is compared with a reference model of the
// outcome table, and every reference taken during a check must be given back.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzNavWorld.h"
#include "VORCommandDeletion.h"
#include "VORComponentAllocator.h"
#include "VORHost.h"
#include "VORImmObjectDescAgent.h"

namespace {

using reliability::RelNavObject;
typedef std::vector<std::string> Names;

// Aborting is what makes the fuzzing engine record the input as a failure; the message tells which
// promise broke.
void Fail(const char* what) {
  std::fprintf(stderr, "CheckPath fuzzer: %s\n", what);
  std::abort();
}

// Appends and never replaces: the model takes each setter call to add to the names given before.
// Duplicates do no harm, since Holds only asks whether a name is present.
void AddNames(Names& model, const VORListValVORString& names) {
  for (int i = 1; i <= names.Size(); ++i) model.push_back(names[i].ConvertToChar());
}

bool Holds(const Names& list, const std::string& name) {
  if (name.empty()) return false;  // a core type without a name is in no list
  for (const std::string& n : list) {
    if (n == name) return true;
  }
  return false;
}

RelNavObject* At(VORPathElement* path, int i) {
  return static_cast<RelNavObject*>((*path)[i]);
}

// What the agent must answer for path, from the outcome table.
VORPathElement* Expected(VORPathElement* path, const Names& nonSupported, const Names& supported) {
  if (!path) return nullptr;
  const int n = path->GetSize();
  RelNavObject* leaf = n > 0 ? At(path, n - 1) : nullptr;
  // The leaf gives the first verdict: a tree node is accepted, anything else or an empty path is
  // refused. The descriptor's type may overturn it below.
  bool refused = !(leaf && leaf->Traits().treeNode);
  RelNavObject* descriptor = nullptr;
  // Stops at the descriptor nearest the leaf. If that one cannot be read, none nearer the root is
  // tried and the leaf's verdict stands.
  for (int i = n - 1; i >= 0 && !descriptor; --i) {
    if (At(path, i)->Traits().descriptor) descriptor = At(path, i);
  }
  if (descriptor && descriptor->Traits().idReadable && descriptor->Traits().typeReadable) {
    int core = 0;
    // A type that is not a core type is accepted whatever the two lists hold.
    if (!FuzzNavWorld::CoreTypeOf(descriptor->Traits(), &core)) {
      refused = false;
    } else {
      std::string name = FuzzNavWorld::CoreTypeName(core);
      // Once a supported name exists, the other list is not consulted. A match accepts; a miss
      // leaves the leaf's verdict, so a tree-node leaf still passes.
      if (!supported.empty()) {
        if (Holds(supported, name)) refused = false;
      } else if (nonSupported.empty()) {
        refused = false;
      } else {
        // Assigned both ways, unlike the supported branch: a listed name refuses even a tree-node
        // leaf, and an unlisted one accepts a plain leaf.
        refused = Holds(nonSupported, name);
      }
    }
  }
  if (refused) return nullptr;
  for (int i = 0; i < n; ++i) {
    if (At(path, i)->Traits().descriptor || At(path, i)->Traits().treeNode) return path;
  }
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzByteReader in(data, size);
  // Counted before the block below and compared after it, when the world and the lists are gone;
  // inside it, their own live components could pass for leaks.
  const long liveBefore = VORComponentAllocator::LiveComponents();
  {
    FuzzNavWorld world;
    Names nonSupported;
    Names supported;
    VORListValVORString nonSupportedArg;
    VORListValVORString supportedArg;
    FuzzNavWorld::Names(in, nonSupportedArg);
    FuzzNavWorld::Names(in, supportedArg);
    const bool giveNon = in.Flag();
    const bool giveSup = in.Flag();
    // The model must copy the names before the arguments are emptied, and only those of a list the
    // agent is really given.
    if (giveNon) AddNames(nonSupported, nonSupportedArg);
    if (giveSup) AddNames(supported, supportedArg);
    VORImmObjectDescAgent* agent = new VORImmObjectDescAgent(VORString("FuzzAgent"), 0x800800,
                                                             giveNon ? &nonSupportedArg : nullptr,
                                                             giveSup ? &supportedArg : nullptr);
    if (!agent) Fail("the agent could not be allocated");
    // The caller's lists may go at once: the agent copied them.
    nonSupportedArg.RemoveAll();
    supportedArg.RemoveAll();

    const unsigned rounds = 1 + in.Below(6);
    // One agent serves all the rounds, so a later check is judged against the names gathered from
    // the constructor and every setter call so far.
    for (unsigned round = 0; round < rounds; ++round) {
      unsigned action = in.Below(5);
      if (action < 2) {
        VORListValVORString names;
        FuzzNavWorld::Names(in, names);
        bool null = in.Below(4) == 0;
        HRESULT hr = action == 0 ? agent->SetNonSupportedType(null ? nullptr : &names)
                                 : agent->SetSupportedType(null ? nullptr : &names);
        // A null list must give E_FAIL and change nothing, so the model is left alone too; a real
        // list, even an empty one, must give S_OK.
        if (null ? hr != E_FAIL : hr != S_OK) Fail("a setter gave the wrong result");
        if (!null) AddNames(action == 0 ? nonSupported : supported, names);
        continue;
      }
      VORPathElement* path = in.Below(8) == 0 ? nullptr : world.Path(in);
      std::vector<unsigned long> refs;
      for (int i = 0; path && i < path->GetSize(); ++i) refs.push_back((*path)[i]->GetRefCount());
      unsigned long pathRefs = path ? path->GetRefCount() : 0;
      // The flag varies but is not passed to Expected, so the answer must not depend on it.
      VORPathElement* answer = agent->CheckPath(path, static_cast<int>(in.Below(2)));
      // Compares pointers: an accepted path must come back as the same object, not as an equal
      // copy.
      if (answer != Expected(path, nonSupported, supported))
        Fail("CheckPath disagrees with the outcome table");
      for (int i = 0; path && i < path->GetSize(); ++i) {
        if ((*path)[i]->GetRefCount() != refs[i]) Fail("CheckPath kept or lost a reference");
      }
      if (path && path->GetRefCount() != pathRefs) Fail("CheckPath kept or lost a path reference");
    }
    VORCommandDeletion(agent);
  }
  if (VORComponentAllocator::LiveComponents() != liveBefore) Fail("a component leaked");
  // Read last, so that faults noted while the agent and the world were torn down count as well.
  if (VORHost::FaultCount() != 0) Fail(VORHost::LastFault());
  return 0;
}
