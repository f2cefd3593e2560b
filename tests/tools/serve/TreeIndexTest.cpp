// The tree index of vorhost serve fed rows by hand: each row's id, parent, children and path
// name, what Add refuses, and the search of the labels.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CaseFold.h"
#include "TreeIndex.h"

namespace {

// A row written as literals. An empty pick marks a row that cannot be picked. The pointers are
// borrowed, so strings passed with c_str() must outlive the use of the Given.
struct Given {
  const char* path;
  const char* label;
  const char* pick;
  int depth;
  bool assembly;
};

// Two roots: an assembly placing Sub twice (each with its Bolt) and a washer, and a part alone.
const Given kRows[] = {
    {"M:Top", "Top", "", 0, true},
    {"M:Top/Sub-1", "Sub", "", 1, true},
    {"M:Top/Sub-1/Bolt-1", "Bolt M6", "M:Top/Sub-1/Bolt-1/Bolt-1.shape", 2, false},
    {"M:Top/Sub-2", "Sub", "", 1, true},
    {"M:Top/Sub-2/Bolt-1", "Bolt M6", "M:Top/Sub-2/Bolt-1/Bolt-1.shape", 2, false},
    {"M:Top/Washer", "Scheibe Ø6", "M:Top/Washer/Washer.shape", 1, false},
    {"M:Plate", "Plate", "M:Plate/Plate.shape", 0, false},
};
// Counted from the table, so a row added there is included; the tables of expected values still
// have to be extended by hand.
const long kRowCount = sizeof kRows / sizeof kRows[0];

// Derives coreType from the depth, 0 for a root and 1 for any row below; the path name test
// expects the same values back.
TreeIndex::Row RowOf(const Given& given) {
  TreeIndex::Row row;
  row.pathName = given.path;
  row.label = given.label;
  row.pickPathName = given.pick;
  row.depth = given.depth;
  row.coreType = given.depth ? 1 : 0;
  row.assembly = given.assembly;
  return row;
}

class TreeIndexTest : public testing::Test {
 protected:
  // Rows go in with each parent before its children, and Finish comes after the last Add and
  // before any query. A refused row ends the set-up with its message.
  void SetUp() override {
    index_.reset(new TreeIndex("M", kRowCount));
    std::string error;
    for (const Given& given : kRows) ASSERT_TRUE(index_->Add(RowOf(given), &error)) << error;
    index_->Finish();
  }

  std::unique_ptr<TreeIndex> index_;
};

TEST_F(TreeIndexTest, RowsKeepTheirOrderParentsAndChildren) {
  ASSERT_EQ(kRowCount, index_->Size());
  struct Expected {
    long parent;
    int depth;
    long children;
    long indexAmongSiblings;
    std::vector<long> ancestors;
  };
  // Listed by id, which is the row's position in kRows. Row 4, "M:Top/Sub-2/Bolt-1", has parent 3
  // and ancestors {0, 3}, from the root down. A parent of -1 marks a root.
  const Expected expected[] = {
      {-1, 0, 3, 0, {}},    {0, 1, 1, 0, {0}}, {1, 2, 0, 0, {0, 1}}, {0, 1, 1, 1, {0}},
      {3, 2, 0, 0, {0, 3}}, {0, 1, 0, 2, {0}}, {-1, 0, 0, 1, {}},
  };
  // Shared by all rows on purpose of the check: row 6 is a root and comes after row 5, whose
  // ancestors are {0}, so Ancestors has to replace what the vector held.
  std::vector<long> ancestors;
  for (long id = 0; id < kRowCount; ++id) {
    const Expected& e = expected[id];
    EXPECT_EQ(e.parent, index_->Parent(id)) << id;
    EXPECT_EQ(e.depth, index_->Depth(id)) << id;
    EXPECT_EQ(e.children, index_->ChildCount(id)) << id;
    EXPECT_EQ(e.indexAmongSiblings, index_->IndexAmongSiblings(id)) << id;
    index_->Ancestors(id, &ancestors);
    EXPECT_EQ(e.ancestors, ancestors) << id;
    // A row is the child of its parent at its index there.
    EXPECT_EQ(id, index_->Child(e.parent, e.indexAmongSiblings)) << id;
  }
  // The id -1 stands for the place above the roots, so its children are the roots, rows 0 and 6.
  EXPECT_EQ(2, index_->ChildCount(-1));
  EXPECT_EQ(0, index_->Child(-1, 0));
  EXPECT_EQ(6, index_->Child(-1, 1));
  EXPECT_EQ(5, index_->Child(0, 2));
}

TEST_F(TreeIndexTest, EveryPathNameFindsItsRowAndNothingElseDoes) {
  for (long id = 0; id < kRowCount; ++id) {
    const Given& given = kRows[id];
    EXPECT_EQ(id, index_->Find(given.path)) << given.path;
    EXPECT_EQ(given.path, index_->PathName(id));
    EXPECT_EQ(given.pick, index_->PickPathName(id));
    EXPECT_EQ(given.label, index_->Label(id));
    EXPECT_EQ(given.assembly, index_->IsAssembly(id)) << given.path;
    EXPECT_EQ(given.pick[0] != '\0', index_->IsPickable(id)) << given.path;
    EXPECT_EQ(given.depth ? 1 : 0, index_->CoreType(id)) << given.path;
  }
  // Near misses of real names: another case, a doubled or trailing slash, a missing or different
  // prefix, and a name that exists only under another parent, such as Bolt-1 directly below Top.
  const char* const none[] = {
      "M:Top/Sub-1/Bolt-1/Bolt-1.shape",  // a pick is no row
      "M:Top/",
      "M:Top/Sub-3",
      "M:top",
      "N:Top",
      "M:Top//Sub-1",
      "Top",
      "",
      ":Top",
      "M:",
      "M:Top/Sub-1/Bolt-1/",
      "M:Sub-1",
      "M:Top/Bolt-1",
      "MM:Top",
      "M:Top/Sub-1/Sub-1",
  };
  for (const char* path : none) EXPECT_EQ(-1, index_->Find(path)) << path;
}

// The 3D picks numbered in row order: each pick path's ordinal, and the picks at or below a row
// (an assembly's subtree, a part's own one).
TEST_F(TreeIndexTest, PicksAreNumberedInRowOrder) {
  ASSERT_EQ(4, index_->PickCount());
  const char* picks[] = {"M:Top/Sub-1/Bolt-1/Bolt-1.shape", "M:Top/Sub-2/Bolt-1/Bolt-1.shape",
                         "M:Top/Washer/Washer.shape", "M:Plate/Plate.shape"};
  for (long ordinal = 0; ordinal < 4; ++ordinal) {
    SCOPED_TRACE(picks[ordinal]);
    EXPECT_EQ(ordinal, index_->FindPick(picks[ordinal]));
    EXPECT_EQ(picks[ordinal], index_->PickPathName(index_->PickRow(ordinal)));
  }
  for (const char* none : {"M:Top/Sub-1", "M:Top/Washer/Bolt-1.shape", "M:Top/Washer/Washer.shapes",
                           "M:Plate.shape", "Plate.shape", ""})
    EXPECT_EQ(-1, index_->FindPick(none)) << none;
  const struct {
    const char* row;
    long first;
    long count;
  } below[] = {
      {"M:Top", 0, 3}, {"M:Top/Sub-1", 0, 1}, {"M:Top/Sub-2", 1, 1},
      {"M:Top/Sub-2/Bolt-1", 1, 1}, {"M:Top/Washer", 2, 1}, {"M:Plate", 3, 1},
  };
  for (const auto& b : below) {
    SCOPED_TRACE(b.row);
    long first = -1, count = -1;
    index_->PicksBelow(index_->Find(b.row), &first, &count);
    EXPECT_EQ(b.first, first);
    EXPECT_EQ(b.count, count);
  }
}

TEST(TreeIndexAdd, RowsThatBreakTheTreeAreRefusedTakingNothing) {
  struct Bad {
    Given row;
    const char* message;
  };
  // Each row is tried when "M:A" is the only one in the index, so depths 0 and 1 are open. "M:AB"
  // starts with the parent's name but lacks the slash after it. A pick must be exactly one name
  // below its row: "M:A/B/B.shape" would do, while "M:A/B/C/B.shape" is too deep.
  const Bad bads[] = {
      {{"M:A/B/C", "C", "", 2, false}, "at a depth from 0 to 1, found 2"},
      {{"M:A/B", "B", "", -1, false}, "at a depth from 0 to 1, found -1"},
      {{"M:B/C", "C", "", 1, false}, "to continue its parent's, found 'M:B/C'"},
      {{"M:AB", "B", "", 1, false}, "to continue its parent's"},
      {{"N:B", "B", "", 0, false}, "to continue 'M:', found 'N:B'"},
      {{"M:", "", "", 0, false}, "to continue 'M:'"},
      {{"M:A/", "", "", 1, false}, "to continue its parent's"},
      {{"M:A/B/C", "C", "", 1, false}, "to continue its parent's"},
      {{"M:A/B", "B", "M:A/B", 1, false}, "pick path of row 1 one below 'M:A/B', found 'M:A/B'"},
      {{"M:A/B", "B", "M:A/Bx.shape", 1, false}, "one below 'M:A/B'"},
      {{"M:A/B", "B", "M:A/B/", 1, false}, "one below 'M:A/B'"},
      {{"M:A/B", "B", "M:A/B/C/B.shape", 1, false}, "one below 'M:A/B'"},
      {{"M:A/B", "B", "M:A/C/B.shape", 1, false}, "one below 'M:A/B'"},
  };
  TreeIndex index("M", 4);
  std::string error;
  ASSERT_TRUE(index.Add(RowOf({"M:A", "A", "", 0, true}), &error)) << error;
  for (const Bad& bad : bads) {
    // Cleared so that a message left by the row before cannot satisfy the search below.
    error.clear();
    EXPECT_FALSE(index.Add(RowOf(bad.row), &error)) << bad.row.path;
    EXPECT_NE(std::string::npos, error.find(bad.message)) << error;
    EXPECT_EQ(1, index.Size()) << bad.row.path;
  }
  // What was refused left no trace: the rows after it are taken as if it had not come.
  ASSERT_TRUE(index.Add(RowOf({"M:A/B", "B", "M:A/B/B.shape", 1, false}), &error)) << error;
  // The depth may fall back to a root after a deeper row; only a step down of more than one level
  // is refused.
  ASSERT_TRUE(index.Add(RowOf({"M:C", "C", "", 0, false}), &error)) << error;
  index.Finish();
  EXPECT_EQ(3, index.Size());
  // The refused rows used up no ids, so the second row taken has id 1.
  EXPECT_EQ(1, index.Find("M:A/B"));
  EXPECT_EQ(0, index.Parent(1));
  EXPECT_EQ(2, index.ChildCount(-1));
  EXPECT_EQ("M:A/B/B.shape", index.PickPathName(1));
}

// Finish without any Add must still leave an index that can be queried, with zero counts and -1
// for a path name.
TEST(TreeIndexAdd, AnEmptyTreeHasNoRowsAndFindsNothing) {
  TreeIndex index("M", 0);
  index.Finish();
  EXPECT_EQ(0, index.Size());
  EXPECT_EQ(0, index.ChildCount(-1));
  EXPECT_EQ(-1, index.Find("M:A"));
  std::vector<long> found;
  EXPECT_EQ(0, index.Search("a", 10, &found));
  EXPECT_TRUE(found.empty());
}

TEST_F(TreeIndexTest, SearchFoldsTheCaseOfLetters) {
  struct Case {
    const char* text;
    long limit;
    long total;
    std::vector<long> first;
  };
  const Case cases[] = {
      {"bolt", 10, 2, {2, 4}},  {"BOLT m6", 10, 2, {2, 4}},
      {"bolt", 1, 2, {2}},  // the total counts beyond the limit
      {"bolt", 0, 2, {}},       {"sub", 100, 2, {1, 3}},
      {"o", 100, 3, {0, 2, 4}}, {"Ø6", 10, 1, {5}},
      {"ø6", 10, 1, {5}},       {"SCHEIBE ø", 10, 1, {5}},
      {"SCHEIBE", 10, 1, {5}},  {"", 3, 7, {0, 1, 2}},
      {"plate", 10, 1, {6}},    {"nothing", 10, 0, {}},
      {"Bolt M6 ", 10, 0, {}},
  };
  std::vector<long> found;
  for (const Case& c : cases) {
    EXPECT_EQ(c.total, index_->Search(c.text, c.limit, &found)) << c.text;
    EXPECT_EQ(c.first, found) << c.text;
  }
}

// Capitals become small letters in the scripts names are written in, one character for one;
// what is no capital, and bytes that are no UTF-8, stay as they are.
TEST(CaseFold, CapitalsOfLatinGreekAndCyrillicBecomeSmall) {
  const struct {
    const char* text;
    const char* folded;
  } cases[] = {
      {"Gehäuse ÜBERWURFMUTTER", "gehäuse überwurfmutter"},
      {"ÀÞ×ß", "àþ×ß"},                    // the sign of multiplication and ß stay
      {"ŁÓDŹ Ÿ Ĳ", "łódź ÿ ĳ"},            // Latin Extended-A, both of its parities
      {"ΣΩΆΈΌΏ", "σωάέόώ"},                // Greek, with its accented capitals
      {"БОЛТ Ёж ЂЏ Ѡ", "болт ёж ђџ ѡ"},    // Cyrillic
      {"螺母 😀 Pin (O'Brien) #1", "螺母 😀 pin (o'brien) #1"},
      {"\xC3 \xFF\x80 A", "\xC3 \xFF\x80 a"},  // not UTF-8: kept byte for byte
  };
  for (const auto& c : cases) EXPECT_EQ(c.folded, CaseFolded(c.text)) << c.text;
}

// A product placed in many places is many rows of one look: each is its own row all the same.
TEST(TreeIndexAdd, RowsOfOneProductPlacedManyTimesStayApart) {
  // The second argument is no upper limit: it is 0 here, and 1001 rows are added.
  TreeIndex index("M", 0);
  std::string error;
  ASSERT_TRUE(index.Add(RowOf({"M:Top", "Top", "", 0, true}), &error));
  const int kPlaces = 500;
  for (int i = 0; i < kPlaces; ++i) {
    const std::string sub = "M:Top/Sub-" + std::to_string(i);
    const std::string bolt = sub + "/Bolt-1";
    const std::string pick = bolt + "/Bolt-1.shape";
    ASSERT_TRUE(index.Add(RowOf({sub.c_str(), "Sub", "", 1, true}), &error)) << error;
    ASSERT_TRUE(index.Add(RowOf({bolt.c_str(), "Bolt", pick.c_str(), 2, false}), &error)) << error;
  }
  index.Finish();
  // The root is row 0, then each place adds two rows: Sub-i at 1 + 2i and its bolt at 2 + 2i.
  ASSERT_EQ(1 + 2 * kPlaces, index.Size());
  std::vector<long> found;
  EXPECT_EQ(kPlaces, index.Search("bolt", 3, &found));
  EXPECT_EQ((std::vector<long>{2, 4, 6}), found);
  // Samples six places, from 0 to 485. For place 97 the sub is row 195 and the bolt row 196, and
  // the sub is child 97 of the root.
  for (int i = 0; i < kPlaces; i += 97) {
    const std::string bolt = "M:Top/Sub-" + std::to_string(i) + "/Bolt-1";
    const long id = index.Find(bolt);
    ASSERT_EQ(2 + 2 * i, id) << bolt;
    EXPECT_EQ(bolt, index.PathName(id));
    EXPECT_EQ(bolt + "/Bolt-1.shape", index.PickPathName(id));
    EXPECT_EQ(i, index.IndexAmongSiblings(index.Parent(id)));
  }
}

}  // namespace
