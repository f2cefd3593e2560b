// The session parser on its own: which lines parse, to what, and what a bad line is told.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SessionParser.h"

namespace {

// Checks which session lines parse, what a statement then carries and what a bad line is told. A
// table of single lines goes through one parameterized test that looks at the outcome and part of
// the message. The tests after it use the Parse helper to look into the fields of good lines, then
// cover whole scripts, error columns, the quoting of odd words and the help texts. ParseLine hands
// its results back through pointers to a statement, an error text and, where asked for, a column,
// so the tests own all the state and don't depend on each other's order.
struct LineCase {
  const char* name;
  const char* text;
  SessionParser::Outcome outcome;
  const char* error;  // a part of the message, for Failed
};

class SessionParserLines : public ::testing::TestWithParam<LineCase> {};

// Runs once per table row. A Failed row checks the message too, a Parsed row the line number, and
// a Blank row the outcome alone.
TEST_P(SessionParserLines, ParseOrSayWhatWasExpected) {
  const LineCase& c = GetParam();
  SessionStatement statement;
  std::string error;
  // The 7 is arbitrary but not 1, so a parser that ignored its line argument and always stored 1
  // would be caught below.
  SessionParser::Outcome outcome = SessionParser::ParseLine(c.text, 7, &statement, &error);
  EXPECT_EQ(outcome, c.outcome) << error;
  if (c.outcome == SessionParser::Failed) {
    // rfind with position 0 can match only at the start, so this is a prefix test: a message must
    // open with "expected ", not just contain it.
    EXPECT_EQ(error.rfind("expected ", 0), 0u) << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  if (c.outcome == SessionParser::Parsed) {
    EXPECT_EQ(statement.line, 7);
  }
}

// A row's last text counts only for Failed; the others leave it empty. Neighbouring rows mark
// where a rule ends: "expect live -2" parses although the count is negative, while "fail 0" is
// refused with "1 or more"; "type Odd core 42" parses, while the eleven digits of 12345678901 are
// not taken as a number.
const LineCase kLines[] = {
    {"Blank", "   \t ", SessionParser::Blank, ""},
    {"CommentOnly", "  # a comment", SessionParser::Blank, ""},
    {"TrailingComment", "cancel # why", SessionParser::Parsed, ""},
    {"CancelByName", "cancel VORSampleSelectionCommand", SessionParser::Parsed, ""},
    {"CancelTwoNames", "cancel A B", SessionParser::Failed, "end of line"},
    {"HashInsideAWordIsText", "echo a#b", SessionParser::Parsed, ""},
    {"UnknownVerb", "strat X", SessionParser::Failed, "expected a verb (type, object"},
    {"CoreTypeWithValue", "type PLMCoreReference core 0", SessionParser::Parsed, ""},
    {"CoreTypeOutsideTheSix", "type Odd core 42", SessionParser::Parsed, ""},
    {"CoreTypeWithoutValue", "type PLMPort core", SessionParser::Failed, "found end of line"},
    {"CoreTypeValueTooLong", "type A core 12345678901", SessionParser::Failed, "a number"},
    {"TypeExtraWord", "type A B", SessionParser::Failed, "'core VALUE' or end of line"},
    {"ObjectAllFacets", "object Bolt desc T no-id no-type tree impl", SessionParser::Parsed, ""},
    {"ObjectNoIdWithoutDesc", "object Bolt no-id", SessionParser::Failed, "'desc TYPE' before"},
    {"ObjectTwoDescs", "object Bolt desc A desc B", SessionParser::Failed, "one 'desc TYPE'"},
    {"ObjectUnknownFacet", "object Bolt shiny", SessionParser::Failed, "found 'shiny'"},
    {"ObjectBadName", "object 9lives", SessionParser::Failed, "an object name"},
    {"Path", "path P Root/Part/Bolt", SessionParser::Parsed, ""},
    {"PathEmptyPart", "path P Root//Bolt", SessionParser::Failed, "separated by '/'"},
    {"PathTrailingSlash", "path P Root/", SessionParser::Failed, "separated by '/'"},
    {"PathTwoSpellings", "path P A/B C", SessionParser::Failed, "end of line"},
    {"EditorWithDefault", "editor E default Select", SessionParser::Parsed, ""},
    {"EditorDefaultMissing", "editor E default", SessionParser::Failed, "default command"},
    {"DefaultNone", "default none", SessionParser::Parsed, ""},
    {"PickAdd", "pick P add", SessionParser::Parsed, ""},
    {"PickTwoPaths", "pick P Q", SessionParser::Failed, "'add' or end of line"},
    {"SelectNothing", "select", SessionParser::Failed, "a path name"},
    {"SelectClearExtra", "select clear P", SessionParser::Failed, "end of line"},
    {"CloseWhat", "close", SessionParser::Failed, "'panel' or 'editor'"},
    {"CloseCurrentEditor", "close editor", SessionParser::Parsed, ""},
    {"LoadPath", "load ./build/lib/libX.so", SessionParser::Parsed, ""},
    {"StartWithArgument", "start MyCollector PLMCoreInstance  bolts", SessionParser::Parsed, ""},
    {"TreeWholePaths", "tree B --paths", SessionParser::Parsed, ""},
    {"TreeUnknownOption", "tree B --rows", SessionParser::Failed, "'--paths' or end of line"},
    {"LoadNothing", "unload", SessionParser::Failed, "a module"},
    {"Import", "import ../models/bench.step", SessionParser::Parsed, ""},
    {"ImportAs", "import bench.step as B", SessionParser::Parsed, ""},
    {"ImportNothing", "import", SessionParser::Failed, "a STEP file"},
    {"ImportAsNothing", "import a.step as", SessionParser::Failed, "a name for the import"},
    {"ImportAsBadName", "import a.step as 1st", SessionParser::Failed, "a name for the import"},
    {"ImportExtra", "import a.step B", SessionParser::Failed, "'as NAME' or end of line"},
    {"TreeNothing", "tree", SessionParser::Failed, "an import's name"},
    {"UnimportTwo", "unimport A B", SessionParser::Failed, "end of line"},
    {"PickImportedPath", "pick B:Bench/Bracket-1/Bolt-2/Bolt-2.shape add", SessionParser::Parsed,
     ""},
    {"PickImportedDigitSegment", "pick C:RLF_12545/4/1", SessionParser::Parsed, ""},
    {"PickImportedEmptySegment", "pick B:Bench//Bolt", SessionParser::Failed, "NAME:Root"},
    // What select takes, expect selection names: the page's download checks imported picks.
    {"ExpectSelectionOfImportedPaths",
     "expect selection 3 S:SOT404 B:Bench/Bracket-1/Bolt-1/Bolt-1.shape ToBolt",
     SessionParser::Parsed, ""},
    {"ExpectSelectionImportedEmptySegment", "expect selection 1 B:Bench//Bolt",
     SessionParser::Failed, "NAME:Root"},
    {"PickImportedNoName", "pick :Bench", SessionParser::Failed, "NAME:Root"},
    {"PickImportedBlankish", "pick B:Bench/a:b", SessionParser::Failed, "NAME:Root"},
    {"SelectImportedAndDeclared", "select add P B:Bench B:Bench/Leg-1", SessionParser::Parsed, ""},
    {"ExpectNothing", "expect", SessionParser::Failed, "what to expect"},
    {"ExpectUnknown", "expect weather sunny", SessionParser::Failed, "found 'weather'"},
    {"ExpectNoFocus", "expect no focus X", SessionParser::Failed, "'registered' after"},
    {"ExpectLiveWithoutCount", "expect live", SessionParser::Failed, "a count"},
    {"ExpectLiveNegative", "expect live -2", SessionParser::Parsed, ""},
    {"ExpectEventWithoutKind", "expect event", SessionParser::Failed, "an event kind"},
    {"ExpectReportWithoutText", "expect no report", SessionParser::Failed, "the text"},
    {"ExpectCommandsMixed", "expect commands Select 3", SessionParser::Failed, "a command name"},
    {"FailNth", "fail 3", SessionParser::Parsed, ""},
    {"FailFrom", "fail from 1", SessionParser::Parsed, ""},
    {"FailOff", "fail off", SessionParser::Parsed, ""},
    {"FailZero", "fail 0", SessionParser::Failed, "1 or more"},
    {"FailWhat", "fail", SessionParser::Failed, "'from' or 'off'"},
    {"HelpTopic", "help pick", SessionParser::Parsed, ""},
    {"QuitExtra", "quit now", SessionParser::Failed, "end of line"},
    {"BinaryBytes", "\x01\x02\xff", SessionParser::Failed, "found '\\x01\\x02\\xff'"},
};

INSTANTIATE_TEST_SUITE_P(Table, SessionParserLines, ::testing::ValuesIn(kLines),
                         [](const ::testing::TestParamInfo<LineCase>& info) {
                           // The row's name becomes the end of the test's name, as in
                           // Table/SessionParserLines.ParseOrSayWhatWasExpected/Blank. GoogleTest
                           // needs these names unique and made of letters, digits and underscores,
                           // so a new row can't reuse a name or put a space or dash in it.
                           return std::string(info.param.name);
                         });

// For lines that must parse. It checks with EXPECT because ASSERT returns without a value and so
// can't be used in a function that returns one; after a failure the caller still gets the
// statement as ParseLine left it, and its own checks may fail as well.
SessionStatement Parse(const char* text) {
  SessionStatement statement;
  std::string error;
  EXPECT_EQ(SessionParser::ParseLine(text, 1, &statement, &error), SessionParser::Parsed)
      << text << ": " << error;
  return statement;
}

TEST(SessionParserFields, DeclarationsCarryWhatTheyDeclare) {
  SessionStatement type = Parse("type Odd core -3");
  EXPECT_EQ(type.verb, SessionVerb::Type);
  EXPECT_TRUE(type.core);
  EXPECT_EQ(type.value, -3);

  // The facets come in another order than in the table's row: tree stands before desc. Only
  // no-type is given, so the type is marked unreadable and the identifier must stay readable,
  // which shows that the two flags are set apart.
  SessionStatement object = Parse("object Bolt tree desc PLMCoreReference no-type impl");
  EXPECT_EQ(object.name, "Bolt");
  EXPECT_TRUE(object.descriptor);
  EXPECT_EQ(object.descriptorType, "PLMCoreReference");
  EXPECT_TRUE(object.typeUnreadable);
  EXPECT_FALSE(object.identifierUnreadable);
  EXPECT_TRUE(object.treeNode);
  EXPECT_TRUE(object.implementation);

  // A declared path is split at its slashes, one name for each part, root first.
  SessionStatement path = Parse("path P Root/Part/Bolt");
  EXPECT_EQ(path.names, (std::vector<std::string>{"Root", "Part", "Bolt"}));
}

TEST(SessionParserFields, SelectVariantsAndExpectations) {
  EXPECT_EQ(Parse("select P Q").verb, SessionVerb::Select);
  // The word add picks the verb and is not kept among the names, so only P and Q remain.
  SessionStatement add = Parse("select add P Q");
  EXPECT_EQ(add.verb, SessionVerb::SelectAdd);
  EXPECT_EQ(add.names, (std::vector<std::string>{"P", "Q"}));
  EXPECT_EQ(Parse("select clear").verb, SessionVerb::SelectClear);
  EXPECT_EQ(Parse("close panel").verb, SessionVerb::ClosePanel);

  // The runs of spaces and the comment are there on purpose. The text comes without the blanks
  // around it, while the source keeps the three inner spaces as typed and ends before the blanks
  // that lead to the comment.
  SessionStatement event = Parse("expect no event path-refused   ImmersiveObject  #why");
  EXPECT_EQ(event.expectation, SessionExpectation::Event);
  EXPECT_TRUE(event.negated);
  EXPECT_EQ(event.eventKind, "path-refused");
  EXPECT_EQ(event.text, "ImmersiveObject");
  EXPECT_EQ(event.source, "expect no event path-refused   ImmersiveObject");

  // A number after commands sets a count, while words give a list of names. The table's "expect
  // commands Select 3" shows that the two forms can't be mixed.
  SessionStatement commands = Parse("expect commands 2");
  EXPECT_TRUE(commands.counted);
  EXPECT_EQ(commands.count, 2);
  EXPECT_EQ(Parse("expect commands Select VORImmCmdSSOLogin").names.size(), 2u);
  EXPECT_TRUE(Parse("expect focus none").none);
}

TEST(SessionParserFields, ImportsCarryTheirFileNameAndPaths) {
  SessionStatement import = Parse("import ../models/bench.step as B");
  EXPECT_EQ(import.verb, SessionVerb::Import);
  EXPECT_EQ(import.file, "../models/bench.step");
  EXPECT_EQ(import.name, "B");
  // Without "as NAME" the statement's name stays empty; the parser doesn't make one up from the
  // file.
  EXPECT_EQ(Parse("import bench.step").name, "");
  EXPECT_EQ(Parse("tree B").verb, SessionVerb::Tree);
  EXPECT_EQ(Parse("unimport B").verb, SessionVerb::Unimport);
  // A picked import path stays one string with its colon and slashes, unlike the path declaration,
  // which is split into names.
  EXPECT_EQ(Parse("pick B:Bench/Leg-1/Leg-1.shape").name, "B:Bench/Leg-1/Leg-1.shape");
  EXPECT_EQ(Parse("select B:Bench P").names, (std::vector<std::string>{"B:Bench", "P"}));
}

// Comment and blank lines count towards the number: the bad start is the fourth line, after a
// comment, cancel and an empty line. The cancel parsed before it stays in the list, and the mark
// after it is not reached.
TEST(SessionParserScript, StopsAtTheFirstBadLineWithItsNumber) {
  std::vector<SessionStatement> statements;
  int line = 0;
  std::string error;
  EXPECT_FALSE(
      SessionParser::ParseScript("# one\ncancel\n\nstart\r\nmark\n", &statements, &line, &error));
  EXPECT_EQ(line, 4);
  EXPECT_NE(error.find("a command name"), std::string::npos) << error;
  ASSERT_EQ(statements.size(), 1u);
  EXPECT_EQ(statements[0].line, 2);

  // The vector is used again, so it is emptied first; the count of two below is then the second
  // script's alone.
  statements.clear();
  // This script mixes a carriage return and line feed with a last line that has no line break at
  // all; both lines must still be read.
  EXPECT_TRUE(SessionParser::ParseScript("cancel\r\nmark", &statements, &line, &error));
  ASSERT_EQ(statements.size(), 2u);
  EXPECT_EQ(statements[1].verb, SessionVerb::Mark);
  EXPECT_EQ(statements[1].line, 2);
}

// Columns start at 1. In "type A core one" the first three words and their spaces fill 12 bytes,
// so the word found instead is at 13; with nothing after core the line is 11 bytes long and the
// error is at 12.
TEST(SessionParserColumns, AnErrorPointsAtTheWordItIsAbout) {
  struct Case {
    const char* text;
    int column;
  } cases[] = {
      {"  strat X", 3},                  // the verb
      {"type A core one", 13},           // the word found instead
      {"type A core", 12},               // just past the end of the line
      {"type A core   # no value", 12},  // the comment is not the line
      {"object B desc T desc U", 17},    // the second desc, taken before the message
      {"path P Root//Bolt", 8},          // the spelling of the path
      {"\tfail 0", 7},                   // a column counts bytes, a tab is one
  };
  for (const Case& c : cases) {
    SessionStatement statement;
    std::string error;
    // Set anew for each case: 0 is no valid column, so a parser that left it unset would fail the
    // comparison instead of passing on the last case's value.
    int column = 0;
    EXPECT_EQ(SessionParser::ParseLine(c.text, 1, &statement, &error, &column),
              SessionParser::Failed)
        << c.text;
    EXPECT_EQ(column, c.column) << c.text << ": " << error;
  }
  // A line that parses has a column too, that of its verb: three spaces, then mark at 4.
  EXPECT_EQ(Parse("   mark").column, 4);

  std::vector<SessionStatement> statements;
  int line = 0;
  int column = 0;
  std::string error;
  // The column is counted within the bad line, not from the script's start: "  expect focus" is 14
  // bytes long, so the missing word is at 15.
  EXPECT_FALSE(
      SessionParser::ParseScript("mark\n\n  expect focus\n", &statements, &line, &error, &column));
  EXPECT_EQ(line, 3);
  EXPECT_EQ(column, 15);
}

// A message quotes the word it found, so its length and bytes must stay fit to print whatever was
// typed: a word of a million bytes is cut and ends in dots, and control bytes are spelled out as
// hex.
TEST(SessionParserMessages, AHugeOrBinaryWordIsQuotedAsAReadablePrefix) {
  SessionStatement statement;
  std::string error;
  std::string huge = "strat" + std::string(1000000, 'x');
  ASSERT_EQ(SessionParser::ParseLine(huge, 1, &statement, &error), SessionParser::Failed);
  EXPECT_LT(error.size(), 400u) << error.substr(0, 400);
  EXPECT_NE(error.find("xxx...'"), std::string::npos) << error.substr(0, 400);

  ASSERT_EQ(SessionParser::ParseLine("load", 1, &statement, &error), SessionParser::Failed);
  // The length is given because a string built from a plain literal would end at the first zero
  // byte. echo takes such bytes as its text, while pick below refuses them as a path name and has
  // to quote them.
  ASSERT_EQ(SessionParser::ParseLine(std::string("echo \0x \x1b[2J\a", 13), 1, &statement, &error),
            SessionParser::Parsed);
  ASSERT_EQ(SessionParser::ParseLine(std::string("pick \x1b[2J\a\0", 11), 1, &statement, &error),
            SessionParser::Failed);
  EXPECT_NE(error.find("found '\\x1b[2J\\x07\\x00'"), std::string::npos) << error;
}

TEST(SessionParserHelp, EveryVerbHasASynopsis) {
  // Without this an empty verb list would skip the loop and the test would pass having checked
  // nothing.
  ASSERT_GT(SessionParser::VerbCount(), 0);
  for (int i = 0; i < SessionParser::VerbCount(); ++i) {
    SCOPED_TRACE(SessionParser::VerbName(i));
    ASSERT_NE(SessionParser::SynopsisOf(SessionParser::VerbName(i)), nullptr);
    // help VERB and the unknown-verb message must agree with what the parser takes.
    SessionStatement statement;
    std::string error;
    // The outcome is left unchecked on purpose: a bare verb may parse, as cancel does, or fail for
    // want of a word, as load does. It must only not be refused as an unknown verb.
    SessionParser::ParseLine(SessionParser::VerbName(i), 1, &statement, &error);
    EXPECT_EQ(error.find("expected a verb"), std::string::npos) << error;
  }
  EXPECT_EQ(SessionParser::SynopsisOf("frobnicate"), nullptr);
}

}  // namespace
