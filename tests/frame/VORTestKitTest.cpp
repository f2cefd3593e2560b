/*
 * Tests the test kit itself, since a mistake in its helpers would mislead the tests built on them.
 * Navigation objects are made from options and then queried the way client code would do it, from
 * interface to identifier to type to core type. Other tests make allocations fail, leave a
 * component alive, or publish events by hand, to see that builders, leak check and recorder report
 * exactly that.
 */
#include "VORComponentAllocator.h"
#include "VORHostTest.h"
#include "VORIImmUITreeNode.h"
#include "VORIZEPNavObjDesc.h"
#include "VORPLMID.h"
#include "VORPLMRepositoryName.h"
#include "VORPLMTypeH.h"
#include "VORPLMTypeId.h"
#include "VORTestNavObject.h"
#include "VORTestRef.h"

namespace {

class VORTestKitTest : public VORHostTest {};

TEST_F(VORTestKitTest, NavigationObjectsAnswerAsDescribed) {
  ASSERT_THAT(VORTestKit::DeclareCoreType("PartRef", PLMCoreReference), Succeeded());
  ASSERT_THAT(VORTestKit::DeclareCoreType("OddCore", 42), Succeeded());
  // "Folder" is declared without a core type, while "Nowhere" in the table is not declared at all.
  // Both still give a readable type, and only the core type query fails.
  ASSERT_THAT(VORTestKit::DeclareType("Folder"), Succeeded());
  EXPECT_THAT(VORTestKit::DeclareType(""), Failed());

  typedef VORTestNavObject::Options Options;
  struct Case {
    const char* name;
    Options options;
    int descriptor, treeNode, impl;
    HRESULT idResult, typeResult, coreResult;  // S_OK/E_FAIL; coreResult only when typeResult ok
    int coreType;
  } cases[] = {
      {"core-type descriptor", Options("p").Descriptor("PartRef"), 1, 0, 0, S_OK, S_OK, S_OK, 0},
      {"core type outside the six", Options("o").Descriptor("OddCore"), 1, 0, 0, S_OK, S_OK, S_OK,
       42},
      {"type that is not a core type", Options("f").Descriptor("Folder"), 1, 0, 0, S_OK, S_OK,
       E_FAIL, -1},
      {"undeclared type", Options("u").Descriptor("Nowhere"), 1, 0, 0, S_OK, S_OK, E_FAIL, -1},
      {"identifier unreadable", Options("i").Descriptor("PartRef").IdentifierUnreadable(), 1, 0, 0,
       E_FAIL, E_FAIL, E_FAIL, -1},
      {"type unreadable", Options("t").Descriptor("PartRef").TypeUnreadable(), 1, 0, 0, S_OK,
       E_FAIL, E_FAIL, -1},
      {"tree node with impl", Options("n").TreeNode().WithImpl(), 0, 1, 1, E_FAIL, E_FAIL, E_FAIL,
       -1},
      {"both facets", Options("b").Descriptor("PartRef").TreeNode(), 1, 1, 0, S_OK, S_OK, S_OK, 0},
      {"neither, with impl", Options("x").WithImpl(), 0, 0, 1, E_FAIL, E_FAIL, E_FAIL, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VORTestRef<VORTestNavObject> object(VORTestNavObject::Create(c.options));
    ASSERT_TRUE(object);
    EXPECT_STREQ(object->IsA(), "VORTestNavObject");
    EXPECT_EQ(object->GetImpl(0) != nullptr, c.impl != 0);
    // The temporary gives its reference back at the end of this statement, so the count of 2
    // expected below consists of object's and descriptor's alone.
    EXPECT_EQ(VORIImmUITreeNode_var(object.Get()).IsNull(), c.treeNode == 0);

    VORInterface_var<VORIZEPNavObjDesc> descriptor(object.Get());
    EXPECT_EQ(descriptor.IsNull(), c.descriptor == 0);
    // Each step needs the result of the one before, so a row ends at its first expected failure
    // and its later columns are not looked at.
    if (!descriptor) continue;
    EXPECT_EQ(object->GetRefCount(), 2u) << "the facet shares its owner's count";
    EXPECT_EQ(descriptor->GetImpl(0), object->GetImpl(0));
    VORPLMID id;
    EXPECT_EQ(descriptor->GetNavObjectID(id), c.idResult);
    if (FAILED(c.idResult)) continue;
    EXPECT_STREQ(id.GetIdentity().ConvertToChar(), object->GetName());
    VORPLMTypeId type;
    EXPECT_EQ(id.GetType(type), c.typeResult);
    if (FAILED(c.typeResult)) continue;
    // Starts at -1, so a failed query that leaves its argument alone shows up as the -1 in the
    // table.
    VORPLMCoreType coreType = static_cast<VORPLMCoreType>(-1);
    EXPECT_EQ(VORPLMTypeH(type, VORPLMRepositoryName_Null).IsIRPCType(coreType), c.coreResult);
    EXPECT_EQ(static_cast<int>(coreType), c.coreType);
  }
}

TEST_F(VORTestKitTest, FacetsForwardIdentityAndReferencesToTheirOwner) {
  VORTestRef<VORTestNavObject> object(
      VORTestNavObject::Create(VORTestNavObject::Options("o").Descriptor("T").TreeNode()));
  ASSERT_TRUE(object);
  VORIZEPNavObjDesc* descriptor = object->GetDescriptor();
  ASSERT_NE(descriptor, nullptr);
  void* viaFacet = nullptr;
  ASSERT_THAT(descriptor->QueryInterface(IID_VORIImmUITreeNode, &viaFacet), Succeeded());
  EXPECT_EQ(viaFacet, static_cast<void*>(object->GetTreeNode()));
  void* identity = nullptr;
  ASSERT_THAT(object->GetTreeNode()->QueryInterface(IID_VORBaseUnknown, &identity), Succeeded());
  // The cast picks the VORBaseUnknown address inside the object, which is what the query gives; as
  // void pointers, addresses of different bases could differ.
  EXPECT_EQ(identity, static_cast<void*>(static_cast<VORBaseUnknown*>(object.Get())));
  // One reference is the test's and one comes from each of the two queries, though they were made
  // through different facets.
  EXPECT_EQ(object->GetRefCount(), 3u);
  static_cast<VORBaseUnknown*>(viaFacet)->Release();
  descriptor->Release();  // the owner's identity reference, given back through the facet
  EXPECT_EQ(object->GetRefCount(), 1u);

  VORTestRef<VORTestNavObject> plain(VORTestNavObject::NewPlain("plain"));
  // Starts non-null, so that the check below proves that a failed query clears its output.
  void* none = &none;
  EXPECT_THAT(plain->QueryInterface(IID_VORIZEPNavObjDesc, &none), Failed());
  EXPECT_EQ(none, nullptr);
  EXPECT_THAT(plain->QueryInterface(IID_VORBaseUnknown, nullptr), Failed());
}

TEST_F(VORTestKitTest, BuildersFailCleanlyWhenTheAllocatorFails) {
  const long live = VORComponentAllocator::LiveComponents();
  // Building this object takes two allocations. When the second fails, the implementation object
  // already exists and must be released again, which the unchanged live count shows.
  for (long n : {1L, 2L}) {
    SCOPED_TRACE(n == 1 ? "the implementation object" : "the object itself");
    VORComponentAllocator::FailNthAllocation(n);
    EXPECT_EQ(VORTestNavObject::NewDescriptor("d", "T", 1), nullptr);
    EXPECT_EQ(VORComponentAllocator::LiveComponents(), live);
  }
  VORComponentAllocator::FailNthAllocation(1);
  VORTestRef<VORTestNavObject> object(VORTestNavObject::NewPlain("o"));
  EXPECT_FALSE(object);
  // The failure is armed anew for each builder. With an empty list, the path itself is the
  // allocation that fails.
  VORComponentAllocator::FailNthAllocation(1);
  EXPECT_EQ(VORTestKit::MakePath({}), nullptr);
}

TEST_F(VORTestKitTest, LeakCheckNamesWhatIsWrong) {
  std::string report;
  EXPECT_TRUE(VORTestKit::CheckClean(&report)) << report;
  // Held by a raw pointer so that it counts as a leak until the explicit Release, after which the
  // check must come out clean again.
  VORTestNavObject* leaked = VORTestNavObject::NewPlain("leaked");
  EXPECT_EQ(VORTestKit::LeakedComponents(), 1);
  EXPECT_FALSE(VORTestKit::CheckClean(&report));
  EXPECT_NE(report.find("1 component(s) alive"), std::string::npos) << report;
  leaked->Release();
  EXPECT_TRUE(VORTestKit::CheckClean(&report)) << report;
}

TEST_F(VORTestKitTest, RecorderComparesAndExplains) {
  VORTestEventRecorder recorder;
  // Events of this kind leave no line, so the three events published below give only two.
  recorder.Ignore(VORHostEvent_SubscriptionOpened);
  // A null detail adds nothing to the line, which ends right after the subject.
  VOREventStream::Publish(VORHostEvent_CommandCreated, 1, "Cmd", nullptr);
  VOREventStream::Publish(VORHostEvent_SubscriptionOpened, 1, "Cmd", "E");
  VOREventStream::Publish(VORHostEvent_StateEntered, 1, "Cmd", "InitialState");
  EXPECT_TRUE(EventsAre(recorder, {"command-created Cmd", "state-entered Cmd InitialState"}));
  EXPECT_TRUE(EventsInclude(recorder, {"state-entered Cmd InitialState"}));
  // Both lines were recorded, but the other way round, so a check for presence alone would wrongly
  // pass.
  EXPECT_FALSE(recorder.ContainsInOrder({"state-entered Cmd InitialState", "command-created Cmd"}));

  const std::string explained = recorder.Explain({"command-created Cmd", "command-destroyed Cmd"});
  EXPECT_NE(explained.find("==> command-destroyed Cmd"), std::string::npos) << explained;
  EXPECT_NE(explained.find("first difference at line 2"), std::string::npos) << explained;

  // Take hands over the lines and empties the recorder, whereas Lines only shows them.
  EXPECT_EQ(recorder.Take().size(), 2u);
  EXPECT_TRUE(recorder.Lines().empty());
  recorder.Stop();
  VOREventStream::Publish(VORHostEvent_CommandCreated, 1, "Cmd", nullptr);
  EXPECT_TRUE(recorder.Lines().empty());
}

TEST_F(VORTestKitTest, ResultNamesAreReadable) {
  EXPECT_EQ(VORTestKit::ResultName(S_OK), "S_OK");
  EXPECT_EQ(VORTestKit::ResultName(E_FAIL), "E_FAIL");
  // An HRESULT is a failure only when negative, so 1 counts as success although it is not S_OK.
  // Codes without a known name are shown as hex with their class.
  EXPECT_EQ(VORTestKit::ResultName(1), "0x00000001 (success)");
  // The cast is needed because the literal has its top bit set, which makes the HRESULT negative
  // and so a failure.
  EXPECT_EQ(VORTestKit::ResultName(static_cast<HRESULT>(0x80070057)), "0x80070057 (failure)");
  // Collects the explanation that a failed assertion would print, so the matcher's text can be
  // checked without failing this test.
  testing::StringMatchResultListener listener;
  EXPECT_FALSE(testing::ExplainMatchResult(Succeeded(), E_FAIL, &listener));
  EXPECT_EQ(listener.str(), "which is E_FAIL");
}

}  // namespace
