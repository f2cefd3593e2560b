#include "VORHostTest.h"
#include "VORIImmUITreeNode.h"
#include "VORIZEPNavObjDesc.h"
#include "VORPathElement.h"
#include "VORPathElementAgent.h"
#include "VORTestNavObject.h"
#include "VORTestRef.h"

namespace {

class VORPathElementTest : public VORHostTest {
 protected:
  void SetUp() override {
    VORHostTest::SetUp();
    root.Reset(VORTestNavObject::NewDescriptor("root", "RootType"));
    middle.Reset(VORTestNavObject::NewPlain("middle"));
    leaf.Reset(VORTestNavObject::Create(
        VORTestNavObject::Options("leaf").Descriptor("LeafType").TreeNode()));
    ASSERT_TRUE(root && middle && leaf);
    path.Reset(VORTestKit::MakePath({root.Get(), middle.Get(), leaf.Get()}));
    ASSERT_TRUE(path);
  }
  void TearDown() override {
    // References are given back here because the members' destructors run only after TearDown,
    // when the base class has already finished its own.
    path.Reset(nullptr);
    root.Reset(nullptr);
    middle.Reset(nullptr);
    leaf.Reset(nullptr);
    VORHostTest::TearDown();
  }

  // The names of what successive calls of next give, until it gives null.
  static std::vector<std::string> Walk(VORPathElement* p,
                                       VORBaseUnknown* (VORPathElement::*next)()) {
    std::vector<std::string> names;
    // The caller must place the cursor first. Taking the step as a member pointer lets one loop
    // serve both directions.
    while (VORBaseUnknown* object = (p->*next)()) {
      VORTestNavObject* nav = dynamic_cast<VORTestNavObject*>(object);
      names.push_back(nav ? nav->GetName() : "?");
      // Stops at 11 names, so a cursor that never ends fails the comparison instead of hanging the
      // test.
      if (names.size() > 10) break;
    }
    return names;
  }

  VORTestRef<VORTestNavObject> root, middle, leaf;
  VORTestRef<VORPathElement> path;
};

TEST_F(VORPathElementTest, HoldsOneReferenceOnEachObjectUntilDestroyed) {
  EXPECT_EQ(root->GetRefCount(), 2u);
  EXPECT_EQ(leaf->GetRefCount(), 2u);
  // A null child is not stored: the size stays 3, so index 3 is already out of range and gives
  // null, as -1 does.
  path->AddChildElement(nullptr);
  EXPECT_EQ(path->GetSize(), 3);
  EXPECT_EQ((*path)[0], root.Get());
  EXPECT_EQ((*path)[2], leaf.Get());
  EXPECT_EQ((*path)[3], nullptr);
  EXPECT_EQ((*path)[-1], nullptr);
  EXPECT_EQ(path->GetLeaf(), leaf.Get());
  path.Reset(nullptr);
  EXPECT_EQ(root->GetRefCount(), 1u);
  EXPECT_EQ(middle->GetRefCount(), 1u);
  EXPECT_EQ(leaf->GetRefCount(), 1u);
}

TEST_F(VORPathElementTest, CursorWalksLeafToRootAndRootToLeaf) {
  EXPECT_EQ(path->NextFatherElement(), nullptr) << "a fresh cursor is on no object";
  EXPECT_EQ(path->NextChildElement(), nullptr);

  path->InitToLeafElement();
  EXPECT_EQ(Walk(path.Get(), &VORPathElement::NextFatherElement),
            (std::vector<std::string>{"leaf", "middle", "root"}));
  // Once past an end, the cursor gives null in both directions until an Init call places it again.
  EXPECT_EQ(path->NextFatherElement(), nullptr) << "stays past the root";
  EXPECT_EQ(path->NextChildElement(), nullptr);

  path->InitToTopElement();
  EXPECT_EQ(Walk(path.Get(), &VORPathElement::NextChildElement),
            (std::vector<std::string>{"root", "middle", "leaf"}));
  EXPECT_EQ(path->NextFatherElement(), nullptr) << "stays past the leaf";

  VORTestRef<VORPathElement> empty(new VORPathElement);
  ASSERT_TRUE(empty);
  empty->InitToLeafElement();
  EXPECT_EQ(empty->NextFatherElement(), nullptr);
  empty->InitToTopElement();
  EXPECT_EQ(empty->NextChildElement(), nullptr);
  EXPECT_EQ(empty->GetLeaf(), nullptr);
}

// Each path keeps its own cursor whatever is walked between its calls: a placement on the leaf
// of one path, then of another, then a child appended under the first's leaf; and a path grown
// past the objects it holds in itself keeps them all, in order.
TEST_F(VORPathElementTest, EachPathKeepsItsCursorWhileOthersAreWalkedAndGrown) {
  VORTestRef<VORPathElement> other(VORTestKit::MakePath({root.Get(), leaf.Get()}));
  ASSERT_TRUE(other);
  path->InitToLeafElement();
  other->InitToLeafElement();
  EXPECT_EQ(path->NextFatherElement(), leaf.Get()) << "placed before the other path was";
  EXPECT_EQ(other->NextFatherElement(), leaf.Get());
  EXPECT_EQ(other->NextFatherElement(), root.Get());
  EXPECT_EQ(path->NextFatherElement(), middle.Get());
  other->InitToLeafElement();
  path->InitToTopElement();
  EXPECT_EQ(path->NextChildElement(), root.Get());
  EXPECT_EQ(other->NextChildElement(), leaf.Get()) << "on the leaf: a child walk takes it";
  EXPECT_EQ(other->NextChildElement(), nullptr);

  // Placed on the leaf, then grown: the cursor is on the leaf it was placed on.
  other->InitToLeafElement();
  other->AddChildElement(middle.Get());
  EXPECT_EQ(Walk(other.Get(), &VORPathElement::NextFatherElement),
            (std::vector<std::string>{"leaf", "root"}));

  std::vector<std::string> names;
  for (int i = 0; i < 19; ++i) {
    VORTestNavObject* object = i % 2 ? middle.Get() : root.Get();
    other->AddChildElement(object);
    names.push_back(object->GetName());
  }
  ASSERT_EQ(other->GetSize(), 22);
  EXPECT_EQ(other->GetLeaf(), root.Get());
  other->InitToTopElement();
  std::vector<std::string> walked = Walk(other.Get(), &VORPathElement::NextChildElement);
  walked.erase(walked.begin(), walked.begin() + 3);
  names.resize(walked.size());
  EXPECT_EQ(walked, names);
  other->InitToLeafElement();
  EXPECT_EQ(other->NextFatherElement(), root.Get());
  EXPECT_EQ(other->NextFatherElement(), middle.Get());
  other.Reset(nullptr);
  EXPECT_EQ(middle->GetRefCount(), 2u) << "the grown path gave back every reference";
}

TEST_F(VORPathElementTest, SearchInterfaceGivesTheNearestObjectToTheLeafWithAReference) {
  struct Case {
    const char* name;
    const IID* iid;
    VORTestNavObject* owner;  // null: nothing found
  } cases[] = {
      {"descriptor on leaf and root: the leaf's", &IID_VORIZEPNavObjDesc, leaf.Get()},
      {"tree node on the leaf only", &IID_VORIImmUITreeNode, leaf.Get()},
      {"the base interface: the leaf itself", &IID_VORBaseUnknown, leaf.Get()},
      {"an interface nobody has", &GUID_NULL, nullptr},
  };
  path->InitToTopElement();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row that has an owner names the leaf, so the leaf's count is the right base for the
    // check on c.owner below.
    const ULONG refsBefore = leaf->GetRefCount();
    VORBaseUnknown* found = path->SearchInterface(*c.iid);
    if (!c.owner) {
      EXPECT_EQ(found, nullptr);
      continue;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(c.owner->GetRefCount(), refsBefore + 1);
    void* expected = nullptr;
    // Asking the owner directly must give the very same pointer. This query adds a reference of
    // its own beside the search's, hence the two releases.
    ASSERT_THAT(c.owner->QueryInterface(*c.iid, &expected), Succeeded());
    EXPECT_EQ(static_cast<void*>(found), expected);
    static_cast<VORBaseUnknown*>(expected)->Release();
    found->Release();
  }
  EXPECT_EQ(path->NextChildElement(), root.Get()) << "the cursor stays where it was";

  // Nearer the root only: the search goes up the path.
  VORTestRef<VORPathElement> upper(VORTestKit::MakePath({root.Get(), middle.Get()}));
  VORBaseUnknown* descriptor = upper->SearchInterface(IID_VORIZEPNavObjDesc);
  // The middle object is plain and has no descriptor, so the search passes over it and reaches the
  // root's.
  EXPECT_EQ(descriptor, static_cast<VORBaseUnknown*>(root->GetDescriptor()));
  if (descriptor) descriptor->Release();
  EXPECT_EQ(upper->SearchInterface(IID_VORIImmUITreeNode), nullptr);
}

// One path object refilled in place for many picks (RemoveElementsFrom, then AddChildElement)
// is, for each, what a fresh path of the same objects would be: the objects gone given back,
// the cursor on no object, and nothing that a walk or a search found of the objects before.
TEST_F(VORPathElementTest, APathRefilledInPlaceIsAsAFreshOneOfItsObjects) {
  VORTestRef<VORTestNavObject> plain(VORTestNavObject::NewPlain("plain"));
  ASSERT_TRUE(plain);
  // Placed on the leaf, walked one step, then placed again and left pending.
  path->InitToLeafElement();
  ASSERT_EQ(path->NextFatherElement(), leaf.Get());
  path->InitToLeafElement();
  path->RemoveElementsFrom(2);
  EXPECT_EQ(path->GetSize(), 2);
  EXPECT_EQ(leaf->GetRefCount(), 1u) << "the leaf given back";
  EXPECT_EQ(middle->GetRefCount(), 2u) << "what stays is kept";
  EXPECT_EQ(path->NextFatherElement(), nullptr) << "the cursor is on no object, as a fresh path's";
  EXPECT_EQ(path->NextChildElement(), nullptr);
  path->AddChildElement(plain.Get());
  path->InitToLeafElement();
  EXPECT_EQ(Walk(path.Get(), &VORPathElement::NextFatherElement),
            (std::vector<std::string>{"plain", "middle", "root"}));

  // A search that found a tree node on the leaf before is no answer for the leaf that replaced
  // it at the same size: the check walks the new one and refuses.
  VORTestRef<VORPathElementAgent> agent(new VORPathElementAgent("Tree", "VORIImmUITreeNode"));
  ASSERT_TRUE(agent);
  path->RemoveElementsFrom(2);
  path->AddChildElement(leaf.Get());
  VORBaseUnknown* node = path->SearchInterface(IID_VORIImmUITreeNode);
  ASSERT_NE(node, nullptr);
  node->Release();
  path->RemoveElementsFrom(2);
  path->AddChildElement(plain.Get());
  EXPECT_EQ(agent->CheckPath(path.Get(), VORPathFlagPreselection), nullptr);
  path->RemoveElementsFrom(2);
  path->AddChildElement(leaf.Get());
  EXPECT_EQ(agent->CheckPath(path.Get(), VORPathFlagPreselection), path.Get());

  // Past what it holds in itself and back: the objects that stay are the same, in order, and it
  // grows again; beyond its size only the cursor is reset, below 0 it is emptied.
  for (int i = 0; i < 9; ++i) path->AddChildElement(i % 2 ? middle.Get() : plain.Get());
  ASSERT_EQ(path->GetSize(), 12);
  path->RemoveElementsFrom(4);
  EXPECT_EQ(Walk(path.Get(), &VORPathElement::NextChildElement), std::vector<std::string>{});
  path->InitToTopElement();
  EXPECT_EQ(Walk(path.Get(), &VORPathElement::NextChildElement),
            (std::vector<std::string>{"root", "middle", "leaf", "plain"}));
  for (int i = 0; i < 6; ++i) path->AddChildElement(root.Get());
  EXPECT_EQ(path->GetSize(), 10);
  EXPECT_EQ(path->GetLeaf(), root.Get());
  path->InitToTopElement();
  path->RemoveElementsFrom(99);
  EXPECT_EQ(path->GetSize(), 10);
  EXPECT_EQ(path->NextChildElement(), nullptr);
  path->RemoveElementsFrom(-1);
  EXPECT_EQ(path->GetSize(), 0);
  EXPECT_EQ(path->GetLeaf(), nullptr);
  EXPECT_EQ(root->GetRefCount(), 1u);
  EXPECT_EQ(middle->GetRefCount(), 1u);
  EXPECT_EQ(plain->GetRefCount(), 1u);
}

}  // namespace
