// Fuzzes the agent's hand-over of what it acquired (GetImmObjectDescSelected): no value, a single
// random object, or a set of random paths (null entries and empty paths included), into a null
// list pointer or a caller's list that may already hold handles. The result and the appended
// handles are compared with a reference model; every reference must come back.

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "FuzzNavWorld.h"
#include "VORCommandDeletion.h"
#include "VORComponentAllocator.h"
#include "VORHost.h"
#include "VORImmObjectDescAgent.h"
#include "VORSO.h"

namespace {

using reliability::RelNavObject;

void Fail(const char* what) {
  std::fprintf(stderr, "hand-over fuzzer: %s\n", what);
  std::abort();
}

VORBaseUnknown* DescriptorInterface(RelNavObject* object) {
  void* out = nullptr;
  if (FAILED(object->QueryInterface(IID_VORIZEPNavObjDesc, &out)) || !out) return nullptr;
  VORBaseUnknown* p = static_cast<VORBaseUnknown*>(out);
  p->Release();  // the object keeps it alive; only the address is compared
  return p;
}

// What the agent must append, and its result, from what its base holds now.
HRESULT Expected(VORImmObjectDescAgent* agent, bool nullList,
                 std::vector<VORBaseUnknown*>& appended) {
  if (nullList) return E_FAIL;
  if (VORBaseUnknown* value = agent->GetElementValue()) {
    RelNavObject* object = static_cast<RelNavObject*>(value);
    if (object->Traits().descriptor || object->Traits().treeNode) {
      appended.push_back(value);
      return S_OK;
    }
    return E_FAIL;
  }
  VORSO* set = agent->GetListOfValues();
  if (!set) return E_FAIL;
  for (int i = 0; i < set->GetSize(); ++i) {
    VORPathElement* path = (*set)[i];
    if (!path || path->GetSize() == 0) continue;
    RelNavObject* leaf = static_cast<RelNavObject*>((*path)[path->GetSize() - 1]);
    if (leaf->Traits().treeNode) {
      appended.push_back(leaf);
      continue;
    }
    for (int k = path->GetSize() - 1; k >= 0; --k) {
      RelNavObject* object = static_cast<RelNavObject*>((*path)[k]);
      if (object->Traits().descriptor) {
        appended.push_back(DescriptorInterface(object));
        break;
      }
    }
  }
  return S_OK;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzByteReader in(data, size);
  const long liveBefore = VORComponentAllocator::LiveComponents();
  {
    FuzzNavWorld world;
    VORImmObjectDescAgent* agent =
        new VORImmObjectDescAgent(VORString("FuzzAgent"), 0x800800, nullptr, nullptr);
    if (!agent) Fail("the agent could not be allocated");
    switch (in.Below(3)) {
      case 1:
        agent->ValuateWithValue(world.Object(in));
        break;
      case 2: {
        VORSO* set = new VORSO();
        if (!set) Fail("no set");
        unsigned count = in.Below(7);
        for (unsigned i = 0; i < count; ++i)
          set->AddElement(in.Below(5) == 0 ? nullptr : world.Path(in));
        agent->ValuateWithSet(set);
        set->Release();
        break;
      }
      default:
        break;
    }
    const bool nullList = in.Below(6) == 0;
    VORListValVORBaseUnknown_var storage;
    std::vector<VORBaseUnknown*> before;
    unsigned prefill = in.Below(3);
    for (unsigned i = 0; i < prefill; ++i) {
      RelNavObject* object = world.Object(in);
      storage.Append(VORBaseUnknown_var(object));
      before.push_back(object);
    }
    std::vector<VORBaseUnknown*> appended;
    const HRESULT expected = Expected(agent, nullList, appended);
    VORListValVORBaseUnknown_var* list = nullList ? nullptr : &storage;
    const HRESULT hr = agent->GetImmObjectDescSelected(list);
    if (hr != expected) Fail("the result disagrees with the model");
    if (list != (nullList ? nullptr : &storage)) Fail("the caller's list pointer was changed");
    std::vector<VORBaseUnknown*> want = before;
    if (SUCCEEDED(hr)) want.insert(want.end(), appended.begin(), appended.end());
    if (storage.Size() != static_cast<int>(want.size())) Fail("the list has the wrong length");
    for (int i = 1; i <= storage.Size(); ++i) {
      if (storage[i].Get() != want[i - 1]) Fail("the list holds the wrong handle");
    }
    storage.RemoveAll();
    VORCommandDeletion(agent);
  }
  if (VORComponentAllocator::LiveComponents() != liveBefore) Fail("a component leaked");
  if (VORHost::FaultCount() != 0) Fail(VORHost::LastFault());
  return 0;
}
