// The session given out for another folder: each file it names seen from that folder.

#include <gtest/gtest.h>

#include <string>

#include "PortableScript.h"
#include "SessionParser.h"
#include "SessionStatement.h"

namespace {

// Paths that do not exist, so that Absolute resolves no link of this machine.
const char kRoot[] = "/no-such-root-of-vorhost";

// Joins by plain appending, so rest has to begin with a slash.
std::string At(const std::string& rest) {
  return std::string(kRoot) + rest;
}

}  // namespace

TEST(PortableScript, APathIsSeenFromTheFolderByWholeFolderNames) {
  struct Case {
    std::string folder, file, relative;
  };
  // Each folder left behind gives one "..": from /m/tests/a/b to /other/x.step only the root is
  // shared, so m, tests, a and b make four. The last row starts at "/", where the expected text is
  // the whole path without its leading slash, hence kRoot + 1.
  const Case cases[] = {
      {At("/m"), At("/m/tests/x.step"), "tests/x.step"},
      {At("/m/tests"), At("/m/build/libX.so"), "../build/libX.so"},
      {At("/m/tests/deep"), At("/m/build/libX.so"), "../../build/libX.so"},
      {At("/m/tests/a/b"), At("/other/x.step"), "../../../../other/x.step"},
      {At("/m/build"), At("/m/build"), "."},
      {At("/m/tests/"), At("/m/tests/x.step"), "x.step"},
      // A folder whose name starts another's is not inside it.
      {At("/m/test"), At("/m/tests/x.step"), "../tests/x.step"},
      {"/", At("/m/x.step"), std::string(kRoot + 1) + "/m/x.step"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.relative, PortableScript::Relative(c.folder, c.file)) << c.folder << " " << c.file;
}

TEST(PortableScript, TheJournalNamesFilesAbsoluteAndTheDownloadFromItsFolder) {
  auto journal = [](const std::string& text, const std::string& base) {
    SessionStatement statement;
    std::string error;
    EXPECT_EQ(SessionParser::Parsed, SessionParser::ParseLine(text, 1, &statement, &error))
        << error;
    return PortableScript::JournalLine(statement, base);
  };
  EXPECT_EQ("import " + At("/m/tests/models/x.step") + " as X",
            journal("import models/x.step as X", At("/m/tests")));
  EXPECT_EQ("load " + At("/m/build/libX.so"), journal("load ../build/libX.so", At("/m/tests")));
  // The "." parts vanish and ".." takes away t, trailing slash or not, which leaves
  // /m/build/libX.so.
  EXPECT_EQ("load " + At("/m/build/libX.so"), journal("load ./../build/./libX.so", At("/m/t/")));
  // A load name without a slash is a module's name, not a file, so base is not put before it.
  EXPECT_EQ("load VORSampleImmCommands", journal("load VORSampleImmCommands", At("/m")));
  EXPECT_EQ("select ToBolt", journal("select ToBolt  # a comment", At("/m")));

  const std::string script = "# header\nimport " + At("/m/tests/models/x.step") +
                             " as X\nload " + At("/m/build/libX.so") + "\nload " +
                             At("/m/tests/libY.so") + "\nload VORSampleImmCommands\n" +
                             "  expect selection 1 X:Root/A-1/A-1.shape\n";
  // libY.so lies in the folder itself and gets "./", since a bare name would read as a module's
  // name; the import needs no such mark. The header and the expect line pass unchanged, though the
  // latter has slashes too.
  EXPECT_EQ("# header\nimport models/x.step as X\nload ../build/libX.so\nload ./libY.so\n"
            "load VORSampleImmCommands\n  expect selection 1 X:Root/A-1/A-1.shape\n",
            PortableScript::Rewrite(script, At("/m/tests")));
}

TEST(PortableScript, LoadLinesLeaveThePlugInOutAndNameTheRestFromTheFolder) {
  // The plug-in is listed twice, by bare name and as a versioned library file; both have to be
  // left out.
  const std::vector<std::string> modules = {"VORImmZEPGenCmd", At("/lib/libVORImmZEPGenCmd.so.1"),
                                            "VORSampleImmCommands", At("/m/build/libX.so")};
  EXPECT_EQ("load VORSampleImmCommands\nload ../build/libX.so\n",
            PortableScript::LoadLines(modules, At("/m/tests"), "VORImmZEPGenCmd"));
  EXPECT_EQ("load VORSampleImmCommands\nload ./libX.so\n",
            PortableScript::LoadLines(modules, At("/m/build"), "VORImmZEPGenCmd"));
  // With no folder to start from, the file keeps its absolute path.
  EXPECT_EQ("load VORSampleImmCommands\nload " + At("/m/build/libX.so") + "\n",
            PortableScript::LoadLines(modules, "", "VORImmZEPGenCmd"));
}
