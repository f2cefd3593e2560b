// What a command reads of a part in one call: identity, type, core type, and a path spelled.

#include <string>

#include "VORHostTest.h"
#include "VORPartInfo.h"
#include "VORPathElement.h"
#include "VORTestNavObject.h"
#include "VORTestRef.h"

namespace {

using VORPartInfoTest = VORHostTest;

// Describe either fills everything or fails as a whole. The table sets descriptors that can be
// read against objects that have none, one that cannot be read, and null.
TEST_F(VORPartInfoTest, AnObjectIsDescribedByTheDescriptorItIsOrHolds) {
  ASSERT_EQ(S_OK, VORTestKit::DeclareCoreType("PartInstance", 1));
  ASSERT_EQ(S_OK, VORTestKit::DeclareType("Annotation"));
  VORTestRef<VORTestNavObject> use(VORTestNavObject::NewDescriptor("Bolt-1", "PartInstance"));
  VORTestRef<VORTestNavObject> note(VORTestNavObject::NewDescriptor("Note", "Annotation"));
  VORTestRef<VORTestNavObject> plain(VORTestNavObject::NewPlain("Product"));
  VORTestRef<VORTestNavObject> node(VORTestNavObject::NewTreeNode("Menu"));
  // This object has a descriptor of the core type, and only its identifier is unreadable. Its row
  // expects E_FAIL and -1, not the type with core number 1, so a partly readable descriptor gives
  // no partial answer.
  VORTestRef<VORTestNavObject> hidden(VORTestNavObject::Create(
      VORTestNavObject::Options("Hidden").Descriptor("PartInstance").IdentifierUnreadable()));
  ASSERT_TRUE(use && note && plain && node && hidden);
  struct Case {
    const char* what;
    VORBaseUnknown* object;
    HRESULT result;
    const char* identity;
    const char* type;
    // The number passed to DeclareCoreType for the type, here 1 for PartInstance. It is -1 both on
    // failure and for a type that is declared without being a core type, so only the result tells
    // these two apart.
    int core;
  };
  const Case cases[] = {
      {"a core type", use.Get(), S_OK, "Bolt-1", "PartInstance", 1},
      {"a type that is not a core type", note.Get(), S_OK, "Note", "Annotation", -1},
      {"no descriptor", plain.Get(), E_FAIL, "", "", -1},
      {"a tree node", node.Get(), E_FAIL, "", "", -1},
      {"an identifier that cannot be read", hidden.Get(), E_FAIL, "", "", -1},
      {"null", nullptr, E_FAIL, "", "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The outputs start with values that no row expects. A failing call that left them alone would
    // still show "stale" and 7, so each one has to be overwritten on failure too.
    VORString identity("stale");
    VORString type("stale");
    int core = 7;
    EXPECT_EQ(c.result, VORPartInfo::Describe(c.object, &identity, &type, &core));
    EXPECT_STREQ(c.identity, identity.ConvertToChar());
    EXPECT_STREQ(c.type, type.ConvertToChar());
    EXPECT_EQ(c.core, core);
    EXPECT_STREQ(c.identity, VORPartInfo::NameOf(c.object).ConvertToChar());
  }
  // Each output may be null when the caller does not want it.
  EXPECT_EQ(S_OK, VORPartInfo::Describe(use.Get(), nullptr, nullptr, nullptr));

  // The objects are given root first. The plain one has no descriptor to name it, so it is spelled
  // "?" and keeps its place, and the path reads "?/Note/Bolt-1".
  VORTestRef<VORPathElement> path(VORTestKit::MakePath({plain.Get(), note.Get(), use.Get()}));
  ASSERT_TRUE(path);
  EXPECT_STREQ("?/Note/Bolt-1", VORPartInfo::PathText(path.Get()).ConvertToChar());
  EXPECT_STREQ("", VORPartInfo::PathText(nullptr).ConvertToChar());
}

}  // namespace
