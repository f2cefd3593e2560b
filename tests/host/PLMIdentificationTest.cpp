/*
 * Checks how a PLM type name is resolved to a core type value. Declarations go into the static
 * VORPLMTypeRegistry, and a VORPLMTypeH built from a VORPLMTypeId answers IsIRPCType from what is
 * declared there. The registry is state shared by all the calls, so a later declaration of a name
 * replaces the earlier one and VORHost::Reset drops it. VORPLMID is checked as the other source of
 * a type id, including the cases where it can give none.
 */
#include <string>

#include "HostCoreTest.h"
#include "VORPLMCoreType.h"
#include "VORPLMID.h"
#include "VORPLMRepositoryName.h"
#include "VORPLMTypeH.h"
#include "VORPLMTypeRegistry.h"

namespace {

using PLMIdentificationTest = HostCoreTest;

TEST_F(PLMIdentificationTest, IsIRPCTypeAnswersFromTheRegistry) {
  ASSERT_THAT(VORPLMTypeRegistry::DeclareCoreType("PartReference", PLMCoreReference), Succeeded());
  ASSERT_THAT(VORPLMTypeRegistry::DeclareCoreType("PartPort", PLMPort), Succeeded());
  ASSERT_THAT(VORPLMTypeRegistry::DeclareCoreType("FutureCore", 42), Succeeded());
  ASSERT_THAT(VORPLMTypeRegistry::DeclareCoreType("NegativeCore", -3), Succeeded());
  ASSERT_THAT(VORPLMTypeRegistry::DeclareType("Annotation"), Succeeded());
  // An empty name and a null name are both refused, so neither can become a registry entry.
  EXPECT_THAT(VORPLMTypeRegistry::DeclareType(""), Failed());
  EXPECT_THAT(VORPLMTypeRegistry::DeclareCoreType(nullptr, 1), Failed());
  struct Row {
    const char* name;
    const char* type;  // null: an empty type id
    bool core;
    int value;
  };
  const Row rows[] = {
      {"core type", "PartReference", true, PLMCoreReference},
      {"last core type", "PartPort", true, PLMPort},
      {"core type outside the six", "FutureCore", true, 42},
      {"negative core type", "NegativeCore", true, -3},
      {"declared, not core", "Annotation", false, 0},
      {"undeclared", "Unknown", false, 0},
      {"empty type", nullptr, false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    VORPLMTypeId type = row.type ? VORPLMTypeId(row.type) : VORPLMTypeId();
    VORPLMTypeH handle(type, VORPLMRepositoryName_Null);
    // -99 is a value no row declares. It lets a failed call that wrote nothing be told from one
    // that wrote 0, or from the legitimate negative value -3.
    VORPLMCoreType coreType = static_cast<VORPLMCoreType>(-99);
    HRESULT hr = handle.IsIRPCType(coreType);
    if (row.core) {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(static_cast<int>(coreType), row.value);
    } else {
      EXPECT_THAT(hr, Failed());
      EXPECT_EQ(static_cast<int>(coreType), -99) << "the out value is left untouched";
    }
  }
}

TEST_F(PLMIdentificationTest, RedeclaringReplacesAndResetForgets) {
  VORPLMTypeRegistry::DeclareCoreType("Part", PLMCoreInstance);
  VORPLMTypeRegistry::DeclareType("Part");
  // Both start at -1 to show what Lookup writes: for a type declared without a core value it sets
  // isCore to 0 and leaves value alone.
  int isCore = -1;
  int value = -1;
  EXPECT_EQ(VORPLMTypeRegistry::Lookup("Part", &isCore, &value), 1);
  EXPECT_EQ(isCore, 0);
  EXPECT_EQ(value, -1);
  VORHost::Reset();
  // Lookup accepts null for both out pointers when only the presence of the name matters.
  EXPECT_EQ(VORPLMTypeRegistry::Lookup("Part", nullptr, nullptr), 0);
}

TEST_F(PLMIdentificationTest, IdentifierGivesItsTypeUnlessEmptyOrUnreadable) {
  VORPLMTypeId type;
  EXPECT_THAT(VORPLMID().GetType(type), Failed());
  EXPECT_TRUE(VORPLMID().IsNull());
  VORPLMID id("object-7", VORPLMTypeId("Part"));
  EXPECT_FALSE(id.IsNull());
  EXPECT_THAT(id.GetType(type), Succeeded());
  EXPECT_TRUE(type.GetTypeName() == "Part");
  // The identifier is not null and still holds its type, yet GetType must now fail and leave the
  // caller's type id as it was.
  id.SetTypeUnreadable(1);
  VORPLMTypeId untouched("Before");
  EXPECT_THAT(id.GetType(untouched), Failed());
  EXPECT_TRUE(untouched.GetTypeName() == "Before");
  EXPECT_TRUE(VORPLMRepositoryName_Null.GetName().IsNull());
}

// The host keeps a lookup's answer with the type name's text: it must follow every declaration,
// also of other names (the table grows and moves its entries), and a reset.
TEST_F(PLMIdentificationTest, AnAnswerAskedBeforeFollowsLaterDeclarationsAndReset) {
  const VORPLMTypeId type("Part");
  // Each call builds a new handle over the same type id, so an answer kept with the text is met
  // again on the next call. A failure is mapped to -1, which is none of the values declared here.
  auto ask = [&type]() {
    VORPLMCoreType coreType = static_cast<VORPLMCoreType>(-99);
    const HRESULT hr = VORPLMTypeH(type, VORPLMRepositoryName_Null).IsIRPCType(coreType);
    return FAILED(hr) ? -1 : static_cast<int>(coreType);
  };
  EXPECT_EQ(ask(), -1);
  VORPLMTypeRegistry::DeclareCoreType("Part", PLMCoreInstance);
  EXPECT_EQ(ask(), PLMCoreInstance);
  VORPLMTypeRegistry::DeclareType("Part");
  EXPECT_EQ(ask(), -1);
  VORPLMTypeRegistry::DeclareCoreType("Part", PLMPort);
  EXPECT_EQ(ask(), PLMPort);
  for (int i = 0; i < 100; ++i)
    VORPLMTypeRegistry::DeclareCoreType(("Other" + std::to_string(i)).c_str(), PLMConnection);
  EXPECT_EQ(ask(), PLMPort);
  const VORPLMTypeId sameText = type;  // shares the text, and with it the kept answer
  VORPLMCoreType coreType = PLMCoreReference;
  EXPECT_EQ(VORPLMTypeH(sameText, VORPLMRepositoryName_Null).IsIRPCType(coreType), S_OK);
  EXPECT_EQ(coreType, PLMPort);
  int isCore = 0;
  EXPECT_EQ(VORPLMTypeRegistry::Lookup("Other99", &isCore, nullptr), 1);
  EXPECT_EQ(isCore, 1);
  VORHost::Reset();
  EXPECT_EQ(ask(), -1);
}

}  // namespace
