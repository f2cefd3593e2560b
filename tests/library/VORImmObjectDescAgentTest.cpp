// The descriptor agent on its own: the path filter, the name lists, the hand-over of what it
// acquired, and its meta-class.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "VORBaseUnknown_var.h"
#include "VORIImmUITreeNode.h"
#include "VORIZEPNavObjDesc.h"
#include "VORImmObjectDescAgent.h"
#include "VORLibraryTestSupport.h"
#include "VORListValVORBaseUnknown_var.h"
#include "VORMetaClass.h"
#include "VORNothrowAllocationFailure.h"
#include "VORPathElementAgent.h"
#include "VORSO.h"
#include "VORTestEventRecorder.h"

namespace {

using Agent = VOROwnedCommand<VORImmObjectDescAgent>;

// Takes the non-supported list first, in the constructor's order, whereas the rows of the
// CheckPath table give the supported list first. Both parameters have the same type, so the
// compiler would not notice a swap.
Agent MakeAgent(const VORListValVORString* nonSupported, const VORListValVORString* supported) {
  return Agent(new VORImmObjectDescAgent(VORString("ImmersiveObject"), 0, nonSupported, supported));
}

// ---------------------------------------------------------------------------------------------
// CheckPath: the outcome of every combination of leaf, descriptor, core type and lists.

enum class Leaf {
  TreeNode,            // the leaf is a tree node; the descriptor, if any, sits on the root
  Plain,               // the leaf is neither; the descriptor, if any, sits on the root
  DescriptorItself,    // the leaf carries the descriptor and is no tree node
  TreeNodeDescriptor,  // the leaf is a tree node and carries the descriptor
};

// What the path's descriptor reports. DescriptorOptions turns each value into a test object, and
// the difference between a missing, an unreadable and a non-core type decides whether the name
// lists are read at all.
enum class Descriptor {
  None,
  IdentifierUnreadable,
  TypeUnreadable,
  Port,        // core type 5, "PLMPort"
  NotCore,     // a declared type that is not a core type
  Undeclared,  // a type the registry does not know
  Strange,     // a core type outside the six
};

// A list argument: absent (null), or a list of these names (possibly empty).
struct ListArg {
  // Keeps a null pointer apart from an empty list. Both must filter nothing, but they reach the
  // agent as different arguments.
  bool present;
  std::vector<const char*> names;
};
const ListArg kAbsent{false, {}};
const ListArg kEmpty{true, {}};
ListArg Of(std::vector<const char*> names) {
  return ListArg{true, std::move(names)};
}
// The position in this list is the core type's value, so "PLMPort" at index 5 stands for core type
// 5. EachCoreTypeNameMatchesItsOwnValueOnly relies on this order.
const std::vector<const char*> kAllSix{"PLMCoreReference",    "PLMCoreInstance",
                                       "PLMCoreRepReference", "PLMCoreRepInstance",
                                       "PLMConnection",       "PLMPort"};

// Null means the path is refused. Base means it is passed on to the base check, which lets these
// paths through, so CheckPath returns the very pointer it was given.
enum class Outcome { Null, Base };

struct CheckPathCase {
  const char* name;
  Leaf leaf;
  Descriptor descriptor;
  ListArg supported;
  ListArg nonSupported;
  Outcome outcome;
};

// Found by GoogleTest when it prints a parameter. Without it, a failing row would be shown as raw
// bytes instead of its name.
std::ostream& operator<<(std::ostream& out, const CheckPathCase& row) {
  return out << row.name;
}

// An empty list counts as no list. With an empty supported list and "PLMPort" non-supported, a
// port is refused by the second list. A non-empty supported list without the name falls back to
// the tree-node test: with only "PLMCoreReference" supported, a port path passes if its leaf is a
// tree node and is refused if it is plain.
const CheckPathCase kCheckPathCases[] = {
    // No descriptor (or none that can be read): the tree-node test decides alone.
    {"TreeNodeWithoutDescriptor", Leaf::TreeNode, Descriptor::None, kAbsent, kAbsent,
     Outcome::Base},
    {"PlainLeafWithoutDescriptor", Leaf::Plain, Descriptor::None, kAbsent, kAbsent, Outcome::Null},
    {"TreeNodeIdentifierUnreadable", Leaf::TreeNode, Descriptor::IdentifierUnreadable,
     Of({"PLMCoreReference"}), Of({"PLMPort"}), Outcome::Base},
    {"PlainLeafIdentifierUnreadable", Leaf::Plain, Descriptor::IdentifierUnreadable, kAbsent,
     kAbsent, Outcome::Null},
    {"TreeNodeTypeUnreadable", Leaf::TreeNode, Descriptor::TypeUnreadable, kAbsent, Of({"PLMPort"}),
     Outcome::Base},
    {"PlainLeafTypeUnreadable", Leaf::Plain, Descriptor::TypeUnreadable, kAbsent, kAbsent,
     Outcome::Null},
    // Not a core type: through to the base, the lists unread.
    {"NotCoreTypeIgnoresLists", Leaf::Plain, Descriptor::NotCore, Of({"PLMPort"}), Of(kAllSix),
     Outcome::Base},
    {"UndeclaredTypeIgnoresLists", Leaf::Plain, Descriptor::Undeclared, kAbsent, Of(kAllSix),
     Outcome::Base},
    // A supported list decides alone.
    {"SupportedHoldsName", Leaf::Plain, Descriptor::Port, Of({"PLMPort"}), kAbsent, Outcome::Base},
    {"SupportedHoldsNameNonSupportedToo", Leaf::Plain, Descriptor::Port, Of({"PLMPort"}),
     Of({"PLMPort"}), Outcome::Base},
    {"SupportedLacksNameTreeNode", Leaf::TreeNode, Descriptor::Port, Of({"PLMCoreReference"}),
     kAbsent, Outcome::Base},
    {"SupportedLacksNamePlainLeaf", Leaf::Plain, Descriptor::Port, Of({"PLMCoreReference"}),
     kAbsent, Outcome::Null},
    {"SupportedLacksNameNonSupportedNotConsulted", Leaf::Plain, Descriptor::Port,
     Of({"PLMCoreReference"}), Of({"PLMCoreReference"}), Outcome::Null},
    // No supported list: the non-supported list decides, over the tree-node test.
    {"NoListsPlainLeaf", Leaf::Plain, Descriptor::Port, kAbsent, kAbsent, Outcome::Base},
    {"BothListsEmpty", Leaf::Plain, Descriptor::Port, kEmpty, kEmpty, Outcome::Base},
    {"NonSupportedHoldsNameTreeNode", Leaf::TreeNode, Descriptor::Port, kAbsent, Of({"PLMPort"}),
     Outcome::Null},
    {"NonSupportedHoldsNameSupportedEmpty", Leaf::Plain, Descriptor::Port, kEmpty, Of({"PLMPort"}),
     Outcome::Null},
    {"NonSupportedLacksName", Leaf::Plain, Descriptor::Port, kAbsent, Of({"PLMCoreReference"}),
     Outcome::Base},
    {"NonSupportedOnlyAction", Leaf::Plain, Descriptor::Port, kAbsent, Of({"Action"}),
     Outcome::Base},
    // Where the descriptor sits.
    {"DescriptorOnLeafItself", Leaf::DescriptorItself, Descriptor::Port, kAbsent, kAbsent,
     Outcome::Base},
    {"DescriptorOnTreeNodeLeafRefused", Leaf::TreeNodeDescriptor, Descriptor::Port, kAbsent,
     Of({"PLMPort"}), Outcome::Null},
    // A core type outside the table has no name: found in neither list.
    {"StrangeCoreTypeNonSupportedAllSix", Leaf::Plain, Descriptor::Strange, kAbsent, Of(kAllSix),
     Outcome::Base},
    {"StrangeCoreTypeSupportedAllSixPlainLeaf", Leaf::Plain, Descriptor::Strange, Of(kAllSix),
     kAbsent, Outcome::Null},
    {"StrangeCoreTypeSupportedAllSixTreeNode", Leaf::TreeNode, Descriptor::Strange, Of(kAllSix),
     kAbsent, Outcome::Base},
};

class CheckPathTable : public VORLibraryTest, public ::testing::WithParamInterface<CheckPathCase> {
 protected:
  // Builds the options of the one object that carries the descriptor. PathFor decides whether that
  // is the root or the leaf.
  VORTestNavObject::Options DescriptorOptions(const char* name, Descriptor descriptor) {
    VORTestNavObject::Options options(name);
    switch (descriptor) {
      case Descriptor::None:
        break;
      // Both unreadable cases still carry the port type, so a wrongly successful read would show.
      // TreeNodeTypeUnreadable lists "PLMPort" as non-supported: if the type were read, the path
      // would be refused instead of passing.
      case Descriptor::IdentifierUnreadable:
        options.Descriptor(kPortType).IdentifierUnreadable();
        break;
      case Descriptor::TypeUnreadable:
        options.Descriptor(kPortType).TypeUnreadable();
        break;
      case Descriptor::Port:
        options.Descriptor(kPortType);
        break;
      case Descriptor::NotCore:
        options.Descriptor(kPlainType);
        break;
      case Descriptor::Undeclared:
        options.Descriptor("NobodyDeclaredThis");
        break;
      case Descriptor::Strange:
        options.Descriptor(kStrangeCoreType);
        break;
    }
    return options;
  }

  // Builds a path of two objects, root and leaf, with the descriptor on exactly one of them. For
  // TreeNodeDescriptor the leaf is a tree node with the descriptor and the root is bare. For
  // TreeNode the root has the descriptor and the leaf is only a tree node.
  VORPathElement* PathFor(const CheckPathCase& row) {
    const bool leafCarriesDescriptor =
        row.leaf == Leaf::DescriptorItself || row.leaf == Leaf::TreeNodeDescriptor;
    VORTestNavObject* root =
        Object(leafCarriesDescriptor ? VORTestNavObject::Options("root")
                                     : DescriptorOptions("root", row.descriptor));
    VORTestNavObject::Options leafOptions = leafCarriesDescriptor
                                                ? DescriptorOptions("leaf", row.descriptor)
                                                : VORTestNavObject::Options("leaf");
    if (row.leaf == Leaf::TreeNode || row.leaf == Leaf::TreeNodeDescriptor) leafOptions.TreeNode();
    VORTestNavObject* leaf = Object(leafOptions);
    return Path({root, leaf});
  }
};

TEST_P(CheckPathTable, GivesTheOutcomeOfItsCase) {
  const CheckPathCase& row = GetParam();
  // Both lists are always filled, but an absent one is passed as null further down. The row's
  // present flag, not the size, decides what the agent receives.
  VORListValVORString supported = Names({});
  VORListValVORString nonSupported = Names({});
  for (const char* name : row.supported.names) supported.Append(VORString(name));
  for (const char* name : row.nonSupported.names) nonSupported.Append(VORString(name));
  Agent agent = MakeAgent(row.nonSupported.present ? &nonSupported : nullptr,
                          row.supported.present ? &supported : nullptr);
  ASSERT_NE(agent, nullptr);

  VORPathElement* path = PathFor(row);
  ASSERT_NE(path, nullptr);
  // The counts are taken after the path is built, so they include the references the path itself
  // holds.
  std::vector<ULONG> before;
  for (int i = 0; i < path->GetSize(); ++i) before.push_back((*path)[i]->GetRefCount());
  const ULONG pathBefore = path->GetRefCount();

  VORPathElement* result = agent->CheckPath(path, 0);

  // Compares pointers: a path that passes must come back as the same object, not as a copy.
  EXPECT_EQ(result, row.outcome == Outcome::Base ? path : nullptr);
  // Whatever interfaces CheckPath asks for on the way must be released again, also when it refuses
  // the path, and the path it returns carries no extra reference for the caller to release.
  EXPECT_EQ(path->GetRefCount(), pathBefore);
  for (int i = 0; i < path->GetSize(); ++i) EXPECT_EQ((*path)[i]->GetRefCount(), before[i]);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, CheckPathTable, ::testing::ValuesIn(kCheckPathCases),
                         [](const ::testing::TestParamInfo<CheckPathCase>& info) {
                           // GoogleTest needs unique names made of letters, digits and underscores
                           // here, so a new row's name must keep to that.
                           return std::string(info.param.name);
                         });

class ObjectDescAgentTest : public VORLibraryTest {
 protected:
  // A path whose root carries a descriptor of typeName and whose leaf is no tree node: only the
  // lists decide it.
  VORPathElement* DescriptorPath(const char* typeName) {
    // The plain leaf matters: a tree-node leaf would let a path through even if the supported list
    // lacks its type, and would hide the effect of that list.
    return Path({Object(VORTestNavObject::Options("root").Descriptor(typeName)),
                 Object(VORTestNavObject::Options("leaf"))});
  }
};

TEST_F(ObjectDescAgentTest, NullAndEmptyPathsAreRefused) {
  Agent agent = MakeAgent(nullptr, nullptr);
  EXPECT_EQ(agent->CheckPath(nullptr, 0), nullptr);
  // A path without elements has no leaf to look at, so it must be refused before any element is
  // read.
  EXPECT_EQ(agent->CheckPath(Path({}), 1), nullptr);
}

TEST_F(ObjectDescAgentTest, ElementTypesAreTheDescriptorAndTheTreeNode) {
  // A path this agent lets through still goes to the base check, which knows both element types.
  Agent agent = MakeAgent(nullptr, nullptr);
  EXPECT_EQ(agent->GetElementTypeCount(), 2);
  // With a single element the same object is both root and leaf, and being a tree node is enough
  // for it to pass without a descriptor.
  VORPathElement* treeNodePath = Path({Object(VORTestNavObject::Options("leaf").TreeNode())});
  EXPECT_EQ(agent->CheckPath(treeNodePath, 1), treeNodePath);
}

// ---------------------------------------------------------------------------------------------
// The name lists: copies, setters and their effect on the next CheckPath.

TEST_F(ObjectDescAgentTest, ConstructorCopiesTheCallersLists) {
  // Allocated on the heap so that the lists can be deleted while the agent is still in use. An
  // agent that kept the pointers would read freed memory in the checks below.
  VORListValVORString* nonSupported = new VORListValVORString(Names({"PLMPort"}));
  VORListValVORString* supported = new VORListValVORString(Names({}));
  Agent agent = MakeAgent(nonSupported, supported);
  delete nonSupported;  // the caller may drop its lists at once
  delete supported;
  EXPECT_EQ(agent->CheckPath(DescriptorPath(kPortType), 0), nullptr);
  // The supported list was empty, so it must not act as a filter. If it did, this path would be
  // refused for want of its name.
  EXPECT_NE(agent->CheckPath(DescriptorPath(kReferenceType), 0), nullptr);
}

// Null is an error, while an empty list succeeds and has no effect. An agent without a supported
// list must not get an empty one from the setter, since that could turn "no filter" into "refuse
// all but tree nodes".
TEST_F(ObjectDescAgentTest, SetterRejectsNullAndIgnoresEmpty) {
  VORListValVORString port = Names({"PLMPort"});
  Agent agent = MakeAgent(&port, nullptr);
  const VORListValVORString empty = Names({});
  // Both rounds use the same agent, so the second also shows that the first left nothing behind.
  for (int supportedSide = 0; supportedSide < 2; ++supportedSide) {
    SCOPED_TRACE(supportedSide ? "SetSupportedType" : "SetNonSupportedType");
    auto set = [&](const VORListValVORString* names) {
      return supportedSide ? agent->SetSupportedType(names) : agent->SetNonSupportedType(names);
    };
    EXPECT_EQ(set(nullptr), E_FAIL);
    EXPECT_EQ(set(&empty), S_OK);
    // Nothing changed: "PLMPort" is still refused, anything else still let through.
    EXPECT_EQ(agent->CheckPath(DescriptorPath(kPortType), 0), nullptr);
    EXPECT_NE(agent->CheckPath(DescriptorPath(kReferenceType), 0), nullptr);
  }
}

TEST_F(ObjectDescAgentTest, NonSupportedSetterCreatesThenAppends) {
  VORListValVORString empty = Names({});
  Agent agent = MakeAgent(&empty, &empty);  // empty lists make no list at all
  // The same two paths are checked again after each setter call. Their outcome changes only
  // because CheckPath consults the lists as they are at that moment.
  VORPathElement* port = DescriptorPath(kPortType);
  VORPathElement* reference = DescriptorPath(kReferenceType);
  EXPECT_EQ(agent->CheckPath(port, 0), port);

  VORListValVORString* first = new VORListValVORString(Names({"PLMPort"}));
  EXPECT_EQ(agent->SetNonSupportedType(first), S_OK);
  EXPECT_EQ(first->Size(), 1);  // only read
  delete first;                 // and not kept
  EXPECT_EQ(agent->CheckPath(port, 0), nullptr);
  EXPECT_EQ(agent->CheckPath(reference, 0), reference);

  // Adds one new name and one already listed. The port stays refused, and the reference, let
  // through until now, is refused as well.
  const VORListValVORString second = Names({"PLMCoreReference", "PLMPort"});
  EXPECT_EQ(agent->SetNonSupportedType(&second), S_OK);
  EXPECT_EQ(agent->CheckPath(port, 0), nullptr);
  EXPECT_EQ(agent->CheckPath(reference, 0), nullptr);
}

TEST_F(ObjectDescAgentTest, SupportedSetterTwiceFiltersAsOnce) {
  Agent agent = MakeAgent(nullptr, nullptr);
  VORPathElement* port = DescriptorPath(kPortType);
  VORPathElement* reference = DescriptorPath(kReferenceType);
  const VORListValVORString names = Names({"PLMCoreReference"});
  // On an agent without lists, the first call creates the supported list, and from then on a port
  // is refused because its name is missing there.
  EXPECT_EQ(agent->SetSupportedType(&names), S_OK);
  EXPECT_EQ(agent->CheckPath(port, 0), nullptr);
  EXPECT_EQ(agent->CheckPath(reference, 0), reference);
  // Adding the same name again must not change the filter, and the caller's own list must still
  // hold one name at the end.
  EXPECT_EQ(agent->SetSupportedType(&names), S_OK);
  EXPECT_EQ(agent->CheckPath(port, 0), nullptr);
  EXPECT_EQ(agent->CheckPath(reference, 0), reference);
  EXPECT_EQ(names.Size(), 1);
}

TEST_F(ObjectDescAgentTest, SetterAppendsTheSameNamesAgainSafely) {
  // Appending a list to an existing one copies it, also when it is the same names again.
  VORListValVORString names = Names({"PLMPort", "PLMConnection"});
  Agent agent = MakeAgent(&names, nullptr);
  // The constructor has already copied both names, so each of these calls appends names that the
  // agent's list holds.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(agent->SetNonSupportedType(&names), S_OK);
  EXPECT_EQ(agent->CheckPath(DescriptorPath(kPortType), 0), nullptr);
  // The caller's list still has its two names, so the agent has been adding to a list of its own.
  EXPECT_EQ(names.Size(), 2);
}

// Each of the six names stands for its own core type, and for no other.
TEST_F(ObjectDescAgentTest, EachCoreTypeNameMatchesItsOwnValueOnly) {
  const char* typeNames[6] = {"CoreType0", "CoreType1", "CoreType2",
                              "CoreType3", "CoreType4", "CoreType5"};
  // The types are declared before any path uses them. An undeclared type would pass without its
  // lists being read, and the comparison would prove nothing.
  for (int value = 0; value < 6; ++value) VORTestKit::DeclareCoreType(typeNames[value], value);
  for (int listed = 0; listed < 6; ++listed) {
    const VORListValVORString names = Names({kAllSix[listed]});
    // Two agents with opposite filters get the same single name. With "PLMPort" listed, core type
    // 5 passes the first and is refused by the second, while core type 4 does the reverse. All 36
    // pairs are tried.
    Agent supported = MakeAgent(nullptr, &names);
    Agent nonSupported = MakeAgent(&names, nullptr);
    for (int value = 0; value < 6; ++value) {
      SCOPED_TRACE(std::string(kAllSix[listed]) + " against core type " + std::to_string(value));
      VORPathElement* path = DescriptorPath(typeNames[value]);
      EXPECT_EQ(supported->CheckPath(path, 0), value == listed ? path : nullptr);
      EXPECT_EQ(nonSupported->CheckPath(path, 0), value == listed ? nullptr : path);
    }
  }
}

// A list the constructor cannot copy fails closed: the agent refuses every path that the list
// could have refused (every core-type path, for either list), never one more is let through,
// and the transcript says so. Names added later to such a list are refused too (E_FAIL).
TEST_F(ObjectDescAgentTest, ListThatCannotBeKeptRefusesEveryPathItCouldHaveRefused) {
  struct Row {
    const char* list;
    bool supported;
    bool treeNodeWithCoreTypePasses;  // a supported list never refuses a tree node
  };
  // The two lists differ for tree nodes: a missing supported name still leaves the tree-node test,
  // whereas a non-supported name refuses a tree node too. The agent keeps that difference when the
  // copy fails.
  const Row rows[] = {{"supported", true, true}, {"non-supported", false, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.list);
    const VORListValVORString names = Names({"PLMPort"});
    // Created before the agent, because the report comes from inside the constructor.
    VORTestEventRecorder recorder;
    // The count must rise by exactly one. This proves that the armed failure was really hit and
    // that the checks below look at an agent whose list copy failed.
    const long injectedBefore = InjectedNothrowFailures();
    // Armed only around the construction and disarmed right after it, so that neither the names
    // built above nor the paths built below can meet the failure.
    FailNthNothrowAllocation(1);
    Agent agent = MakeAgent(row.supported ? nullptr : &names, row.supported ? &names : nullptr);
    FailNthNothrowAllocation(0);
    ASSERT_NE(agent, nullptr);
    ASSERT_EQ(InjectedNothrowFailures(), injectedBefore + 1);
    const std::string detail = std::string("out of memory: ") + row.list +
                               " type list not kept; every path it could refuse is refused";
    // Take must return this one line and nothing else, so a second report or a different wording
    // fails the test.
    EXPECT_EQ(recorder.Take(), std::vector<std::string>{VORTestEventRecorder::Line(
                                   VORHostEvent_Report, "ImmersiveObject", detail)});

    // One type is in the list that was lost, the other is not. Normally a supported "PLMPort" lets
    // the port through, and a non-supported "PLMPort" lets the reference through. With the names
    // gone, the agent can't tell them apart and refuses both.
    for (const char* type : {kPortType, kReferenceType}) {
      SCOPED_TRACE(type);
      EXPECT_EQ(agent->CheckPath(DescriptorPath(type), 0), nullptr);
      VORPathElement* treeNode =
          Path({Object(VORTestNavObject::Options("root").Descriptor(type)),
                Object(VORTestNavObject::Options("leaf").TreeNode())});
      EXPECT_EQ(agent->CheckPath(treeNode, 0), row.treeNodeWithCoreTypePasses ? treeNode : nullptr);
    }
    // Paths the lists never decide still pass.
    VORPathElement* notCore = DescriptorPath(kPlainType);
    EXPECT_EQ(agent->CheckPath(notCore, 0), notCore);
    VORPathElement* bareTreeNode = Path({Object(VORTestNavObject::Options("node").TreeNode())});
    EXPECT_EQ(agent->CheckPath(bareTreeNode, 0), bareTreeNode);

    // Names added later can't repair the lost list, because the agent would then filter by an
    // incomplete one. The setter fails, and in the supported round the reference stays refused
    // although its name was just offered.
    const VORListValVORString more = Names({"PLMCoreReference"});
    EXPECT_EQ(row.supported ? agent->SetSupportedType(&more) : agent->SetNonSupportedType(&more),
              E_FAIL);
    EXPECT_EQ(agent->CheckPath(DescriptorPath(kReferenceType), 0), nullptr);
    // The other list is still an ordinary one.
    EXPECT_EQ(row.supported ? agent->SetNonSupportedType(&more) : agent->SetSupportedType(&more),
              S_OK);
  }
}

// ---------------------------------------------------------------------------------------------
// GetImmObjectDescSelected.

class SelectedObjectsTest : public ObjectDescAgentTest {
 protected:
  // The base class prepares the environment first, since the agent is created in it.
  void SetUp() override {
    ObjectDescAgentTest::SetUp();
    agent_ = MakeAgent(nullptr, nullptr);
  }
  void TearDown() override {
    // The agent is released before the base class tears the environment down, the reverse of the
    // order in SetUp.
    agent_.reset();
    ObjectDescAgentTest::TearDown();
  }

  // The list counts from 1, so the loop runs from 1 up to and including Size(). The result holds
  // plain pointers without references of their own, so it does not disturb the reference counts
  // that the tests compare.
  static std::vector<VORBaseUnknown*> Contents(const VORListValVORBaseUnknown_var& list) {
    std::vector<VORBaseUnknown*> contents;
    for (int i = 1; i <= list.Size(); ++i) contents.push_back(list[i].Get());
    return contents;
  }

  Agent agent_;
};

TEST_F(SelectedObjectsTest, NullListPointerFails) {
  // The agent gets a usable value, so the null list pointer is the only possible reason for the
  // failure.
  agent_->ValuateWithValue(Object(VORTestNavObject::Options("node").TreeNode()));
  VORListValVORBaseUnknown_var* list = nullptr;
  EXPECT_EQ(agent_->GetImmObjectDescSelected(list), E_FAIL);
  // The parameter is a reference to the pointer, so the method could have created a list. It must
  // not: the pointer stays null.
  EXPECT_EQ(list, nullptr);
}

// Without a value there is nothing to hand over. The call fails and leaves both the caller's list
// and its pointer as they were, unlike an empty set, which succeeds.
TEST_F(SelectedObjectsTest, NoValueAtAllFails) {
  VORListValVORBaseUnknown_var list;
  VORListValVORBaseUnknown_var* pointer = &list;
  EXPECT_EQ(agent_->GetImmObjectDescSelected(pointer), E_FAIL);
  EXPECT_EQ(list.Size(), 0);
  EXPECT_EQ(pointer, &list);
}

// For a single value, a descriptor or a tree node is enough, and having both still gives one
// entry. An object that is neither makes the call fail and adds nothing.
TEST_F(SelectedObjectsTest, SingleValueByKind) {
  struct Row {
    const char* name;
    VORTestNavObject::Options options;
    HRESULT result;
  };
  const Row rows[] = {
      {"Descriptor", VORTestNavObject::Options("d").Descriptor(kPortType), S_OK},
      {"TreeNode", VORTestNavObject::Options("t").TreeNode(), S_OK},
      {"Both", VORTestNavObject::Options("b").Descriptor(kPortType).TreeNode(), S_OK},
      {"Neither", VORTestNavObject::Options("n"), E_FAIL},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh agent for each row, so that a value from the row before can't stand in for the
    // current one.
    Agent agent = MakeAgent(nullptr, nullptr);
    VORTestNavObject* value = Object(row.options);
    agent->ValuateWithValue(value);
    // Read after the agent has received the value, so a reference held by the agent is already in
    // the count and only the list's handle can change it.
    const ULONG references = value->GetRefCount();
    {
      VORTestNavObject* earlier = Object(VORTestNavObject::Options("earlier"));
      VORListValVORBaseUnknown_var list;
      list.Append(VORBaseUnknown_var(earlier));
      VORListValVORBaseUnknown_var* pointer = &list;
      EXPECT_EQ(agent->GetImmObjectDescSelected(pointer), row.result);
      // The handle is on the value itself, never on its interface; the earlier entry stays.
      std::vector<VORBaseUnknown*> expected{earlier};
      if (row.result == S_OK) expected.push_back(value);
      EXPECT_EQ(Contents(list), expected);
      // The handle in the list accounts for exactly one more reference. On failure there is no
      // entry, so the count must not move.
      EXPECT_EQ(value->GetRefCount(), references + (row.result == S_OK ? 1 : 0));
    }
    // The list went out of scope with the inner block and released its handle. A count still too
    // high here would mean that the call had leaked a reference.
    EXPECT_EQ(value->GetRefCount(), references);
  }
}

// Each path of the set gives at most one entry. Unlike a single value, a path without a descriptor
// gives an entry only if its leaf is a tree node, and a path that gives none is skipped without
// making the call fail.
TEST_F(SelectedObjectsTest, SetOfPathsInItsOrderTreeNodeFirst) {
  VORTestNavObject* nodeLeaf = Object(VORTestNavObject::Options("node").TreeNode());
  VORTestNavObject* bothLeaf =
      Object(VORTestNavObject::Options("both").TreeNode().Descriptor(kPortType));
  VORTestNavObject* descriptorRoot =
      Object(VORTestNavObject::Options("root").Descriptor(kReferenceType));
  VORTestNavObject* plain = Object(VORTestNavObject::Options("plain"));
  VORTestNavObject* descriptorLeaf =
      Object(VORTestNavObject::Options("descLeaf").Descriptor(kPortType));

  VORSO* set = Hold(new VORSO());
  ASSERT_NE(set, nullptr);
  set->AddElement(nullptr);                           // skipped
  set->AddElement(Path({}));                          // no leaf: skipped
  set->AddElement(Path({descriptorRoot, nodeLeaf}));  // tree-node leaf wins: the leaf
  set->AddElement(Path({plain}));                     // neither: skipped
  set->AddElement(Path({descriptorRoot, plain}));     // the descriptor's interface
  set->AddElement(Path({bothLeaf}));                  // tree node first: the leaf object
  set->AddElement(Path({descriptorLeaf}));            // the descriptor's interface
  agent_->ValuateWithSet(set);

  // The counts are taken once the paths and the set are complete, so they already include the
  // references held there.
  std::map<VORBaseUnknown*, ULONG> references;
  for (VORTestNavObject* object : {nodeLeaf, bothLeaf, descriptorRoot, plain, descriptorLeaf})
    references[object] = object->GetRefCount();
  {
    VORListValVORBaseUnknown_var list;
    VORListValVORBaseUnknown_var* pointer = &list;
    EXPECT_EQ(agent_->GetImmObjectDescSelected(pointer), S_OK);
    // Seven elements were added and three are skipped, which leaves four entries in the set's
    // order. Where the descriptor decides, the entry is the descriptor's own interface pointer and
    // not the object that carries it, so the test asks the object for that pointer.
    const std::vector<VORBaseUnknown*> expected{
        nodeLeaf, static_cast<VORBaseUnknown*>(descriptorRoot->GetDescriptor()), bothLeaf,
        static_cast<VORBaseUnknown*>(descriptorLeaf->GetDescriptor())};
    EXPECT_EQ(Contents(list), expected);
  }
  // The list is gone by now, so every object must be back at its earlier count, including those
  // whose paths were skipped.
  for (const auto& [object, count] : references) EXPECT_EQ(object->GetRefCount(), count);
}

// A set without elements is still a valid value. The call succeeds and leaves the earlier entry
// alone, so S_OK does not promise that anything was added.
TEST_F(SelectedObjectsTest, EmptySetSucceedsAppendingNothing) {
  VORSO* set = Hold(new VORSO());
  ASSERT_NE(set, nullptr);
  agent_->ValuateWithSet(set);
  VORTestNavObject* earlier = Object(VORTestNavObject::Options("earlier"));
  VORListValVORBaseUnknown_var list;
  list.Append(VORBaseUnknown_var(earlier));
  VORListValVORBaseUnknown_var* pointer = &list;
  EXPECT_EQ(agent_->GetImmObjectDescSelected(pointer), S_OK);
  EXPECT_EQ(Contents(list), std::vector<VORBaseUnknown*>{earlier});
}

TEST_F(SelectedObjectsTest, SetAppendsAfterWhatTheListHeld) {
  VORTestNavObject* earlier = Object(VORTestNavObject::Options("earlier"));
  VORTestNavObject* node = Object(VORTestNavObject::Options("node").TreeNode());
  VORSO* set = Hold(new VORSO());
  ASSERT_NE(set, nullptr);
  set->AddElement(Path({node}));
  agent_->ValuateWithSet(set);
  VORListValVORBaseUnknown_var list;
  list.Append(VORBaseUnknown_var(earlier));
  VORListValVORBaseUnknown_var* pointer = &list;
  EXPECT_EQ(agent_->GetImmObjectDescSelected(pointer), S_OK);
  // The list is never cleared and duplicates are not removed: the second call adds the same node
  // again, which gives earlier, node, node. A caller who wants only the current selection must
  // pass an empty list.
  EXPECT_EQ(agent_->GetImmObjectDescSelected(pointer), S_OK);  // appends again
  EXPECT_EQ(Contents(list), (std::vector<VORBaseUnknown*>{earlier, node, node}));
}

// ---------------------------------------------------------------------------------------------
// Meta-class.

TEST_F(ObjectDescAgentTest, MetaClassAnswersConsistently) {
  Agent agent = MakeAgent(nullptr, nullptr);
  VORMetaClass* meta = VORImmObjectDescAgent::MetaObject();
  ASSERT_NE(meta, nullptr);
  // The static and the virtual way to the meta-class must give the same object, since the tests
  // below compare it by pointer.
  EXPECT_EQ(agent->GetMetaObject(), meta);
  EXPECT_STREQ(VORImmObjectDescAgent::ClassName(), "VORImmObjectDescAgent");
  EXPECT_STREQ(agent->IsA(), VORImmObjectDescAgent::ClassName());
  EXPECT_STREQ(meta->GetFrameworkName(), "VORImmZEPNavBaseUI");
  EXPECT_EQ(meta->GetTypeOfClass(), TypeOfClass_Implementation);
  // IsAKindOf follows the chain of base classes, so a wrong base here would also change the
  // answers in the table below.
  EXPECT_EQ(meta->GetBaseMetaObject(), VORPathElementAgent::MetaObject());
  EXPECT_EQ(meta->GetInstanceSize(), sizeof(VORImmObjectDescAgent));
  EXPECT_TRUE(VORImmObjectDescAgent::ClassId() == meta->GetClassId());
  EXPECT_TRUE(VORImmObjectDescAgent::ClassId() != GUID_NULL);

  struct Row {
    const char* name;
    bool kind;
  };
  // The class itself and its bases answer true, an unrelated command false. The descriptor
  // interface is false as well, although the agent works with objects that offer it.
  const Row rows[] = {{"VORImmObjectDescAgent", true},
                      {"VORPathElementAgent", true},
                      {"VORDialogAgent", true},
                      {"VORImmSimpleCommand", false},
                      {"VORIZEPNavObjDesc", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(agent->IsAKindOf(row.name) != 0, row.kind);
  }
  // Creation through the meta-class yields null, so code that needs an agent has to call the
  // constructor, as MakeAgent does.
  EXPECT_EQ(VORImmObjectDescAgent::CreateItself(), nullptr);
  // Meta-classes survive host resets, and so does the pointer the class keeps.
  agent.reset();
  // The agent is released before the host is reset, so no command owned by the test is left when
  // its surroundings go.
  VORHost::Reset();
  EXPECT_EQ(VORImmObjectDescAgent::MetaObject(), meta);
}

}  // namespace
