// The lexer of STEP exchange files: tricky texts indexed as the format reads them, pieces cut at
// boundaries that only look like ones, parameters parsed into values, strings decoded, and
// hostile texts refused with a reason.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VORStepEntityIndex.h"
#include "VORStepParameters.h"

namespace {

// Wraps entity lines in a complete exchange file, so a test states just its data section. The
// header string 'a;b' holds a semicolon, so every text built here also needs a header reader that
// does not end a statement inside a string.
std::string File(const std::string& data) {
  return "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('a;b'),'2;1');\nFILE_NAME('x','',(''),(''),"
         "'','','');\nFILE_SCHEMA(('AUTOMOTIVE_DESIGN'));\nENDSEC;\nDATA;\n" +
         data + "ENDSEC;\nEND-ISO-10303-21;\n";
}

struct Indexed {
  bool built = false;
  std::string error;
  std::vector<std::string> rows;  // "#N TYPE|parameters"
};

// Parameters are copied into strings because the index is local and gone on return. A failed build
// returns early with the error and no rows, so callers check built before comparing rows.
Indexed IndexOf(const std::string& text, int threads) {
  VORStepEntityIndex index;
  Indexed out;
  out.built = index.Build(text.data(), text.size(), threads, &out.error);
  if (!out.built) return out;
  for (const VORStepEntityIndex::Entity& entity : index.Entities())
    out.rows.push_back("#" + std::to_string(entity.number) + " " + index.Types()[entity.type] +
                       "|" + std::string(index.Parameters(entity)));
  return out;
}

// Texts that look like the end of an entity or the start of another inside strings, comments
// and complex instances: each entity is found whole, with its parameters' bytes.
TEST(StepEntityIndex, TrickyTextsIndexAsTheFormatReadsThem) {
  // Entity #40's string holds a whole "#5=B(1.);" line, and a real #5 follows. Taking the quoted
  // one for an entity would give the number twice, which the index refuses. In #3 the doubled
  // quote keeps the string open past the semicolon and the comma.
  const std::string data =
      "#1=PRODUCT('it''s; #2=X(',/* ); #3=Y(); */'b',$,(#4));\n"
      "#2 = ( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.) );\n"
      "/* #9=Z(); */ #3=NAME('\\X2\\00E9\\X0\\;'',',\"0F\");\n"
      "#40=A('\n#5=B(1.);\n');\n"
      "#5=B(1.E-07,-2,LENGTH_MEASURE(3.));\n";
  const Indexed indexed = IndexOf(File(data), 1);
  ASSERT_TRUE(indexed.built) << indexed.error;
  // A complex instance has no single type, so #2 has nothing before the bar, and its parameters
  // are all the bytes between the outer parentheses, blanks included.
  const std::vector<std::string> expected = {
      "#1 PRODUCT|'it''s; #2=X(',/* ); #3=Y(); */'b',$,(#4)",
      "#2 | LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.) ",
      "#3 NAME|'\\X2\\00E9\\X0\\;'',',\"0F\"",
      "#40 A|'\n#5=B(1.);\n'",
      "#5 B|1.E-07,-2,LENGTH_MEASURE(3.)",
  };
  EXPECT_EQ(indexed.rows, expected);
}

// A file big enough to be cut into pieces, with strings that hold what looks like a cut point
// (";\n#N=" at a line's start): every thread count finds the same entities as one thread.
TEST(StepEntityIndex, PiecesCutInsideStringsFindTheSameEntities) {
  std::string data;
  // The decoy numbers are offset by one or two million, beyond the real 1 to 40000. A piece that
  // starts at a decoy would therefore add a row such as #1000007 instead of clashing with a real
  // entity.
  for (int i = 1; i <= 40000; ++i) {
    if (i % 7 == 0)
      data += "#" + std::to_string(i) + "=S('x;\n#" + std::to_string(i + 1000000) + "=T(1);\n');\n";
    else if (i % 11 == 0)
      data +=
          "#" + std::to_string(i) + "=C(/* ;\n#" + std::to_string(i + 2000000) + "=U(); */#1);\n";
    else
      data += "#" + std::to_string(i) + "=CARTESIAN_POINT('',(0.,1.,2.));\n";
  }
  const std::string text = File(data);
  // Guards the test itself: if the generated lines were shortened, the text might no longer be
  // large enough to be divided.
  ASSERT_GT(text.size(), size_t{1} << 20);
  const Indexed one = IndexOf(text, 1);
  ASSERT_TRUE(one.built) << one.error;
  // One row for each i proves the single-thread result holds no decoys before it serves as the
  // reference.
  ASSERT_EQ(one.rows.size(), 40000u);
  for (int threads : {2, 3, 8, 61}) {
    SCOPED_TRACE(threads);
    const Indexed many = IndexOf(text, threads);
    ASSERT_TRUE(many.built) << many.error;
    EXPECT_EQ(many.rows, one.rows);
  }
}

// Lookups by number and by type.
TEST(StepEntityIndex, FindsEntitiesByNumberAndType) {
  // The numbers are out of order and far apart, so lookups cannot rely on file order or on dense
  // numbering, and Ascending must be false.
  const std::string text = File("#10=P('a');\n#7=Q(#10);\n#3000000=P('b');\n");
  VORStepEntityIndex index;
  std::string error;
  ASSERT_TRUE(index.Build(text.data(), text.size(), 2, &error)) << error;
  ASSERT_NE(index.Find(7), nullptr);
  EXPECT_EQ(index.Types()[index.Find(7)->type], "Q");
  EXPECT_EQ(index.Find(3000000)->number, 3000000u);
  EXPECT_EQ(index.Find(8), nullptr);
  EXPECT_EQ(index.Find(0), nullptr);
  // 2^40 does not fit 32 bits; narrowed to them it would become 0, so the lookup must compare the
  // full number.
  EXPECT_EQ(index.Find(1ull << 40), nullptr);
  EXPECT_EQ(index.OfType(index.TypeOf("P")).size(), 2u);
  EXPECT_EQ(index.TypeOf("R"), -1);
  EXPECT_FALSE(index.Ascending());
}

// What the format does not allow, and what the index does not follow, is refused with a reason.
TEST(StepEntityIndex, HostileTextsAreRefusedWithAReason) {
  // The parentheses balance, so depth is the one thing wrong with this text.
  const std::string deep = "#1=A(" + std::string(100, '(') + std::string(100, ')') + ");\n";
  const struct {
    const char* what;
    std::string text;
    const char* reason;
  } cases[] = {
      {"no magic", "HEADER;ENDSEC;DATA;ENDSEC;END-ISO-10303-21;", "ISO-10303-21"},
      {"an open string", File("#1=A('abc);\n"), "string"},
      {"an open comment", File("#1=A(); /* \n"), "comment"},
      {"nested too deep", File(deep), "deep"},
      {"a number too large", File("#99999999999=A();\n"), "too large"},
      {"no number", File("#=A();\n"), "number"},
      {"a number twice", File("#1=A();\n#1=B();\n"), "twice"},
      {"no ';'", File("#1=A()\n#2=B();\n"), "';'"},
      {"garbage", File("#1=A();\nhello\n"), "something other"},
      {"two data sections", File("#1=A();\nENDSEC;\nDATA;\n#2=B();\n"), "END-ISO"},
      {"cut off", File("#1=A();\n").substr(0, 60), ""},
      {"trailing bytes", File("#1=A();\n") + "x", "after END-ISO"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    const Indexed indexed = IndexOf(row.text, 4);
    EXPECT_FALSE(indexed.built);
    // The reason is matched as a fragment, so messages can be reworded as long as they keep that
    // fragment.
    EXPECT_NE(indexed.error.find(row.reason), std::string::npos) << indexed.error;
  }
}

// Writes the flat value array in its stored order, a container before its contents. Reals get six
// decimals, so 1.E-07 reads as 0.000000.
std::string Describe(const std::vector<VORStepParameters::Value>& values) {
  std::string out;
  for (const VORStepParameters::Value& value : values) {
    // Indexed by the numeric value of kind, so the order here must follow the enum's.
    static const char* kinds[] = {"ref", "int", "real", "str",  "enum",
                                  "bin", "$",   "*",    "list", "typed"};
    out += kinds[value.kind];
    if (value.kind == VORStepParameters::Reference || value.kind == VORStepParameters::Integer)
      out += ":" + std::to_string(value.integer);
    if (value.kind == VORStepParameters::Real) out += ":" + std::to_string(value.real);
    if (!value.text.empty()) out += ":" + std::string(value.text);
    // The brackets hold the number of direct children, then the index just past the last
    // descendant, which is where the next sibling starts.
    if (value.kind == VORStepParameters::List || value.kind == VORStepParameters::Typed)
      out += "[" + std::to_string(value.count) + "," + std::to_string(value.end) + "]";
    out += " ";
  }
  return out;
}

TEST(StepParameters, ParsesEveryKindOfValue) {
  const struct {
    const char* text;
    const char* values;
  } cases[] = {
      {"'a''b',#12,(1.5,-2),.T.,$,*",
       "list[6,9] str:a''b ref:12 list[2,6] real:1.500000 "
       "int:-2 enum:T $ * "},
      {"", "list[0,1] "},
      {"()", "list[1,2] list[0,2] "},
      {"LENGTH_MEASURE(1.E-07), \"0F\" /* c */",
       "list[2,4] typed:LENGTH_MEASURE[1,3] "
       "real:0.000000 bin:0F "},
      {"((#1,#2),())", "list[1,6] list[2,6] list[2,5] ref:1 ref:2 list[0,6] "},
  };
  // The root list is value 0. In "((#1,#2),())" the outer list is 1, the first inner list 2, its
  // references 3 and 4, and the empty list 5. So the first inner list is list[2,5], and the empty
  // one, with no children, is list[0,6].
  for (const auto& row : cases) {
    SCOPED_TRACE(row.text);
    std::vector<VORStepParameters::Value> values;
    const char* why = "";
    ASSERT_TRUE(VORStepParameters::Parse(row.text, &values, &why)) << why;
    EXPECT_EQ(Describe(values), row.values);
  }
  // Besides broken syntax, two well-formed numbers must fail: 1.E999 exceeds a double and the
  // twenty nines exceed 64 bits.
  for (const char* bad : {"1,", ",1", "(1", "1)", "#", "#x", "1.E", "-", "'a", ".T", "A", "1 2",
                          "1.E999", "99999999999999999999", "/* x", "@"}) {
    SCOPED_TRACE(bad);
    std::vector<VORStepParameters::Value> values;
    // Starts null so that the check below proves Parse set a reason.
    const char* why = nullptr;
    EXPECT_FALSE(VORStepParameters::Parse(bad, &values, &why));
    EXPECT_NE(why, nullptr);
  }
  std::vector<VORStepParameters::Value> values;
  const char* why = nullptr;
  EXPECT_FALSE(
      VORStepParameters::Parse(std::string(80, '(') + std::string(80, ')'), &values, &why));
}

TEST(StepParameters, SplitsComplexInstancesIntoParts) {
  std::vector<std::pair<std::string_view, std::string_view>> parts;
  const char* why = nullptr;
  // The parts are views into the literal, which outlives them. B's string holds ")(", which must
  // not end the part.
  ASSERT_TRUE(VORStepParameters::Parts(" A() B(')(',#1) /**/ C((1)) ", &parts, &why)) << why;
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].first, "A");
  EXPECT_EQ(parts[0].second, "");
  EXPECT_EQ(parts[1].second, "')(',#1");
  // Just the part's own parentheses are removed, so C((1)) keeps the inner pair.
  EXPECT_EQ(parts[2].second, "(1)");
  EXPECT_FALSE(VORStepParameters::Parts("A() (", &parts, &why));
  // Blanks alone are refused: a complex instance needs at least one part.
  EXPECT_FALSE(VORStepParameters::Parts("   ", &parts, &why));
}

TEST(StepParameters, DecodesStringEscapes) {
  const struct {
    const char* raw;
    const char* text;  // null: not decoded with certainty
  } cases[] = {
      {"plain", "plain"},
      {"it''s", "it's"},
      {"a\\\\b", "a\\b"},
      {"\\X2\\00E9\\X0\\t\\X2\\00E900FC\\X0\\", "\xC3\xA9t\xC3\xA9\xC3\xBC"},
      {"\\X4\\0001F600\\X0\\", "\xF0\x9F\x98\x80"},
      {"\\X2\\D83DDE00\\X0\\", "\xF0\x9F\x98\x80"},
      {"\\S\\i", "\xC3\xA9"},
      {"\\X\\E9", "\xC3\xA9"},
      {"\\X2\\00E\\X0\\", nullptr},
      {"\\X2\\00E9", nullptr},
      {"\\X2\\D83D\\X0\\", nullptr},
      {"\\PA\\x", nullptr},
      {"\\q", nullptr},
      {"caf\xC3\xA9", nullptr},
      {"a'b", nullptr},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.raw);
    std::string text;
    const bool decoded = VORStepParameters::Decode(row.raw, &text);
    EXPECT_EQ(decoded, row.text != nullptr);
    if (row.text && decoded) {
      EXPECT_EQ(text, row.text);
    }
  }
}

}  // namespace
