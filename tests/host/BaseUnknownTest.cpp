/*
 * Pins down the reference-counting contract of the component base class, the handles that hold
 * references, interface queries and the table from interface names to ids. Tests keep raw pointers
 * beside the handles and read the count after each step, so a missing or surplus reference shows
 * where it arose. A new component starts with one reference, owned by the test, which must give it
 * back before the fixture compares live components at the end. The last test provokes a fault on
 * purpose and resets the host before the fixture looks at the fault count.
 */
#include "HostCoreTest.h"
#include "TestComponents.h"
#include "VORBaseUnknown_var.h"
#include "VORIImmUITreeNode.h"
#include "VORIZEPNavObjDesc.h"
#include "VORInterfaceRegistry.h"

namespace {

using BaseUnknownTest = HostCoreTest;

TEST_F(BaseUnknownTest, FreshComponentHoldsOneReferenceAndLastReleaseDestroysIt) {
  int destroyed = 0;
  CountedComponent* component = new CountedComponent(&destroyed);
  ASSERT_NE(component, nullptr);
  EXPECT_EQ(component->GetRefCount(), 1u);
  // AddRef and Release return the count after the change, so the return values alone show the
  // steps 2, 1, 0.
  EXPECT_EQ(component->AddRef(), 2u);
  EXPECT_EQ(component->Release(), 1u);
  EXPECT_EQ(destroyed, 0);
  // The component no longer exists after this call; only the outside counter may be read.
  EXPECT_EQ(component->Release(), 0u);
  EXPECT_EQ(destroyed, 1);
}

TEST_F(BaseUnknownTest, HandlesHoldTheirOwnReferenceThroughCopyAssignAndDestroy) {
  int destroyed = 0;
  CountedComponent* a = new CountedComponent(&destroyed);
  CountedComponent* b = new CountedComponent(&destroyed);
  {
    // A handle built from a raw pointer takes its own reference: one for the creator plus one for
    // the handle.
    VORBaseUnknown_var first(a);
    EXPECT_EQ(a->GetRefCount(), 2u);
    VORBaseUnknown_var copy(first);
    EXPECT_EQ(a->GetRefCount(), 3u);
    copy = b;  // gives a's reference back, takes one on b
    EXPECT_EQ(a->GetRefCount(), 2u);
    EXPECT_EQ(b->GetRefCount(), 2u);
    copy = copy;  // self-assignment keeps the reference
    EXPECT_EQ(b->GetRefCount(), 2u);
    // The cast picks the move constructor. The reference changes hands, so a's count stays at 2
    // while first becomes null.
    VORBaseUnknown_var moved(static_cast<VORBaseUnknown_var&&>(first));
    EXPECT_TRUE(first.IsNull());
    EXPECT_EQ(a->GetRefCount(), 2u);
    // first is null here and has nothing to give back, so the count rises to 3: creator, moved and
    // first.
    first = moved;
    EXPECT_EQ(a->GetRefCount(), 3u);
  }
  EXPECT_EQ(a->GetRefCount(), 1u);
  EXPECT_EQ(b->GetRefCount(), 1u);
  a->Release();
  {
    // The handle may be the last holder.
    VORBaseUnknown_var last(b);
    // Gives up the creator's reference while last still holds b, so destroyed stays at 1 until the
    // block ends.
    b->Release();
    EXPECT_EQ(destroyed, 1);
  }
  EXPECT_EQ(destroyed, 2);
  VORBaseUnknown_var empty;
  EXPECT_TRUE(empty.IsNull());
  EXPECT_TRUE(!empty);
}

TEST_F(BaseUnknownTest, QueryInterfaceAnswersBaseAndRefusesOthersWithNull) {
  VORBaseUnknown* component = new CountedComponent;
  // The non-null start value shows that QueryInterface writes the output itself; the same trick
  // below shows that a refusal clears it.
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_THAT(component->QueryInterface(IID_VORBaseUnknown, &out), Succeeded());
  EXPECT_EQ(out, component);
  // A successful query hands the caller a reference, which the next Release pays back.
  EXPECT_EQ(component->GetRefCount(), 2u);
  component->Release();

  out = reinterpret_cast<void*>(0x1);
  EXPECT_THAT(component->QueryInterface(IID_VORIZEPNavObjDesc, &out), Failed());
  EXPECT_EQ(out, nullptr);
  EXPECT_THAT(component->QueryInterface(IID_VORBaseUnknown, nullptr), Failed());
  EXPECT_EQ(component->GetRefCount(), 1u);
  EXPECT_EQ(component->GetImpl(0), nullptr);
  component->Release();
}

TEST_F(BaseUnknownTest, InterfaceHandleIsNonNullExactlyWhenTheObjectImplementsTheInterface) {
  VORBaseUnknown* plain = new CountedComponent;
  VORBaseUnknown* node = new TreeNodeObject;
  CountedComponent* impl = new CountedComponent;
  VORBaseUnknown* described = new DescribedObject(impl);
  struct Row {
    const char* name;
    VORBaseUnknown* object;
    bool isTreeNode;
    bool isDescriptor;
  };
  const Row rows[] = {
      {"null object", nullptr, false, false},
      {"plain component", plain, false, false},
      {"tree node", node, true, false},
      {"descriptor carrier", described, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ULONG before = row.object ? row.object->GetRefCount() : 0;
    {
      VORIImmUITreeNode_var fromPointer(row.object);
      // The temporary base handle is gone after this statement, so fromHandle cannot lean on its
      // reference.
      VORIImmUITreeNode_var fromHandle{VORBaseUnknown_var(row.object)};
      VORIZEPNavObjDesc_var descriptor(row.object);
      EXPECT_EQ(!fromPointer.IsNull(), row.isTreeNode);
      EXPECT_EQ(!fromHandle.IsNull(), row.isTreeNode);
      EXPECT_EQ(!descriptor.IsNull(), row.isDescriptor);
      if (row.isDescriptor) {
        VORPLMID id;
        EXPECT_THAT(descriptor->GetNavObjectID(id), Succeeded());
        EXPECT_TRUE(id.GetIdentity() == "object-1");
        VORIZEPNavObjDesc_var copy(descriptor);
        copy = descriptor;
        // One reference each for descriptor and copy. The tree node handles are null in this row,
        // and assigning the same object again adds nothing.
        EXPECT_EQ(row.object->GetRefCount(), before + 2);
      }
    }
    if (row.object) {
      EXPECT_EQ(row.object->GetRefCount(), before) << "an interface handle leaked";
    }
  }
  // GetImpl(0) gives the component the carrier was built with and adds no reference: the single
  // Release of impl below must still suffice.
  EXPECT_EQ(described->GetImpl(0), impl);
  plain->Release();
  node->Release();
  described->Release();
  impl->Release();
}

TEST_F(BaseUnknownTest, InterfaceNamesMapToTheirIdsAlsoAfterReset) {
  // Two changes for the reset to undo: a new name, and a known name redirected to the null id.
  VORInterfaceRegistry::Register("VORIOtherThing", VORGuidFromName("VORIOtherThing"));
  VORInterfaceRegistry::Register("VORIImmUITreeNode", GUID_NULL);
  VORHost::Reset();
  struct Row {
    const char* name;
    int known;
    IID iid;
  };
  const Row rows[] = {
      {"VORBaseUnknown", 1, IID_VORBaseUnknown},
      {"VORIZEPNavObjDesc", 1, IID_VORIZEPNavObjDesc},
      {"VORIImmUITreeNode", 1, IID_VORIImmUITreeNode},
      {"VORIOtherThing", 0, GUID_NULL},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    IID iid = GUID_NULL;
    EXPECT_EQ(VORInterfaceRegistry::Find(row.name, &iid), row.known);
    EXPECT_TRUE(iid == row.iid);
  }
  EXPECT_TRUE(IID_VORIZEPNavObjDesc == VORGuidFromName("VORIZEPNavObjDesc"));
  EXPECT_TRUE(VORIImmUITreeNode::ClassId() == VORGuidFromName("VORIImmUITreeNode"));
  EXPECT_TRUE(IID_VORIZEPNavObjDesc != IID_VORIImmUITreeNode);
  EXPECT_STREQ(VORIZEPNavObjDesc::ClassName(), "VORIZEPNavObjDesc");
  EXPECT_TRUE(VORGuidFromName("") == GUID_NULL);
  EXPECT_TRUE(VORGuidFromName(nullptr) == GUID_NULL);
}

// A component that releases itself while it is being destroyed: the host must not free it twice.
class SelfReleasingComponent : public VORBaseUnknown {
 public:
  // The count has already reached zero when the destructor runs, so this Release has no reference
  // to give back and must end as a fault.
  ~SelfReleasingComponent() override { Release(); }
};

TEST_F(BaseUnknownTest, ReleaseWithoutAReferenceIsReportedNotFreedTwice) {
  VORBaseUnknown* component = new SelfReleasingComponent;
  EXPECT_EQ(component->Release(), 0u);
  EXPECT_EQ(VORHost::FaultCount(), 1);
  EXPECT_THAT(VORHost::LastFault(), ::testing::HasSubstr("Release"));
  VORHost::Reset();  // the fault was expected
}

}  // namespace
