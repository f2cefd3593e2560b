/*
 * Exercises the objects that describe classes at run time: creation by name, the attributes they
 * keep, the walk up the base chain and the description of the component base class. Retrieving a
 * name creates its meta-class the first time and finds it afterwards. These objects outlive a host
 * reset, so a name used in one test remains known to later tests in the same process.
 */
#include <string>

#include "HostCoreTest.h"
#include "TestComponents.h"
#include "VORMetaClass.h"

namespace {

using MetaClassTest = HostCoreTest;

TEST_F(MetaClassTest, CreatedOnceAndKeptAcrossReset) {
  std::string name = "TestMetaClassOnce";
  VORMetaClass* first = fct_RetrieveMetaObject(name.c_str(), TypeOfClass_Implementation,
                                               VORBaseUnknown::MetaObject(), nullptr, "TestFw", 8);
  ASSERT_NE(first, nullptr);
  name = "overwritten";  // the meta-class keeps a copy of its texts
  // Lookup goes by name alone. The different type, base, framework and size are ignored, and the
  // checks below still find the first ones, such as TestFw and 8.
  VORMetaClass* again = fct_RetrieveMetaObject("TestMetaClassOnce", TypeOfClass_Interface, nullptr,
                                               nullptr, "Other", 99);
  EXPECT_EQ(again, first);
  EXPECT_STREQ(first->GetClassName(), "TestMetaClassOnce");
  EXPECT_STREQ(first->GetFrameworkName(), "TestFw");
  EXPECT_EQ(first->GetTypeOfClass(), TypeOfClass_Implementation);
  EXPECT_EQ(first->GetBaseMetaObject(), VORBaseUnknown::MetaObject());
  EXPECT_EQ(first->GetInstanceSize(), 8u);
  EXPECT_TRUE(first->GetClassId() == VORGuidFromName("TestMetaClassOnce"));
  VORHost::Reset();
  // The address is unchanged after the reset, so pointers to a meta-class taken earlier stay
  // usable.
  EXPECT_EQ(fct_RetrieveMetaObject("TestMetaClassOnce", TypeOfClass_Implementation, nullptr,
                                   nullptr, nullptr, 0),
            first);
  EXPECT_EQ(
      fct_RetrieveMetaObject(nullptr, TypeOfClass_Implementation, nullptr, nullptr, nullptr, 0),
      nullptr);
  EXPECT_EQ(fct_RetrieveMetaObject("", TypeOfClass_Implementation, nullptr, nullptr, nullptr, 0),
            nullptr);
}

TEST_F(MetaClassTest, IsAKindOfWalksTheWholeBaseChain) {
  // Builds the chain TestLeaf, TestMiddle, VORBaseUnknown, so the base is found only by going up
  // two steps.
  VORMetaClass* middle = fct_RetrieveMetaObject("TestMiddle", TypeOfClass_Implementation,
                                                VORBaseUnknown::MetaObject(), nullptr, "T", 0);
  VORMetaClass* leaf =
      fct_RetrieveMetaObject("TestLeaf", TypeOfClass_Implementation, middle, nullptr, "T", 0);
  ASSERT_NE(leaf, nullptr);
  struct Row {
    const char* name;
    int kind;
  };
  const Row rows[] = {
      {"TestLeaf", 1},      {"TestMiddle", 1}, {"VORBaseUnknown", 1},
      {"TestUnrelated", 0}, {"", 0},           {nullptr, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name ? row.name : "(null)");
    // Compared as yes or no, so that any non-zero answer counts as yes.
    EXPECT_EQ(leaf->IsAKindOf(row.name) != 0, row.kind != 0);
  }
  // The walk only goes upwards: a base is not a kind of its derived class.
  EXPECT_EQ(middle->IsAKindOf("TestLeaf"), 0);
}

TEST_F(MetaClassTest, BaseUnknownDescribesItself) {
  VORMetaClass* meta = VORBaseUnknown::MetaObject();
  ASSERT_NE(meta, nullptr);
  EXPECT_STREQ(meta->GetClassName(), "VORBaseUnknown");
  EXPECT_EQ(meta->GetTypeOfClass(), TypeOfClass_Implementation);
  // The root has no base, which is where the walk up the chain ends.
  EXPECT_EQ(meta->GetBaseMetaObject(), nullptr);
  VORBaseUnknown* component = new CountedComponent;
  // An instance answers by class name too; this component reports the name of its base class.
  EXPECT_STREQ(component->IsA(), "VORBaseUnknown");
  EXPECT_NE(component->IsAKindOf("VORBaseUnknown"), 0);
  EXPECT_EQ(component->IsAKindOf("VORCommand"), 0);
  component->Release();
}

}  // namespace
