// The JUnit report's text: whatever a session wrote must leave the XML well-formed.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "JUnitReport.h"
#include "SessionSuite.h"

// Bytes that do not form valid UTF-8 each become one U+FFFD (ef bf bd): the two bytes of a cut
// sequence give two, a surrogate's three bytes give three. The control-byte text needs an explicit
// length because it contains a zero byte.
TEST(JUnitReport, TextIsEscapedAndWhatXmlCannotHoldIsDropped) {
  struct Case {
    const char* what;
    std::string text;
    std::string escaped;
  };
  const Case cases[] = {
      {"markup", "a<b & \"c\">", "a&lt;b &amp; &quot;c&quot;&gt;"},
      {"tab and line breaks kept", "a\tb\r\nc", "a\tb\r\nc"},
      {"control bytes dropped", std::string("a\0b\x01\x1b[31m\x7f", 9), "ab[31m"},
      {"UTF-8 kept", "Болт €", "Болт €"},
      {"a lone continuation byte", "a\x80z", "a\xef\xbf\xbdz"},
      {"a sequence cut short", "a\xe2\x82", "a\xef\xbf\xbd\xef\xbf\xbd"},
      {"an overlong form", "\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"a surrogate", "\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.escaped, JUnitReport::Escaped(c.text)) << c.what;
}

namespace {

// A session for the suite, run by /bin/sh in place of vorhost: whatever status, messages and
// signal a real session may end with, in a file of its own.
std::string Session(const std::string& name, const std::string& body) {
  const std::string path = testing::TempDir() + "suite-" + std::to_string(getpid()) + "-" + name;
  std::ofstream(path) << body;
  return path;
}

int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

}  // namespace

// Each session's end is told apart: a pass, an unmet expectation (a failure, with the line it
// names), bad input and a crash (errors); the suite's status is the worst, whatever the order.
TEST(SessionSuite, EachEndIsCountedAsItIsAndTheWorstGivesTheStatus) {
  const std::string pass = Session("pass", "echo '1> echo'\n");
  const std::string unmet = Session(
      "unmet", "echo \"$0:3:1: expected focus A, found Select\" >&2\necho \"$0:5:1: second\" >&2\n"
               "exit 1\n");
  const std::string bad = Session("bad", "echo \"$0:2:7: expected a verb, found 'x'\" >&2\nexit 2\n");
  const std::string crash = Session("crash", "kill -SEGV $$\n");
  struct Case {
    std::vector<std::string> scripts;
    int status;
    std::string summary;
  };
  const Case cases[] = {
      {{pass}, 0, "1 passed, 0 failed in"},
      {{pass, unmet}, 1, "1 passed, 1 failed in"},
      {{unmet, bad}, 2, "0 passed, 1 failed, 1 error in"},
      {{bad, unmet}, 2, "0 passed, 1 failed, 1 error in"},
      {{unmet, crash}, 2, "0 passed, 1 failed, 1 error in"},
      {{pass, bad, crash}, 2, "1 passed, 0 failed, 2 errors in"},
  };
  for (const Case& c : cases) {
    SessionSuite suite("/bin/sh", {});
    std::FILE* out = std::tmpfile();
    ASSERT_NE(nullptr, out);
    suite.RunAll(c.scripts, out);
    std::fclose(out);
    EXPECT_EQ(c.status, suite.Status()) << c.summary;
    EXPECT_EQ(0u, suite.Summary().rfind(c.summary, 0)) << suite.Summary();
  }

  SessionSuite suite("/bin/sh", {});
  std::FILE* out = std::tmpfile();
  ASSERT_NE(nullptr, out);
  suite.RunAll({pass, unmet, bad, crash}, out);
  std::fclose(out);
  const std::vector<SessionSuite::Outcome>& outcomes = suite.Outcomes();
  ASSERT_EQ(4u, outcomes.size());
  EXPECT_EQ(3, outcomes[1].line);
  EXPECT_EQ("expected focus A, found Select", outcomes[1].message);
  EXPECT_EQ(2, outcomes[2].line);
  EXPECT_EQ(2, outcomes[3].status);
  EXPECT_EQ(0u, outcomes[3].message.rfind("the session crashed (signal 11", 0)) << outcomes[3].message;
  const std::string xml = JUnitReport::Xml(suite);
  EXPECT_NE(std::string::npos, xml.find("tests=\"4\" failures=\"1\" errors=\"2\"")) << xml;
  EXPECT_EQ(1, Count(xml, "<failure message=\"expected focus A, found Select\" type=\"unmet "
                          "expectation\">"))
      << xml;
  EXPECT_EQ(2, Count(xml, "type=\"session error\">")) << xml;
  EXPECT_NE(std::string::npos, xml.find("line=\"3\"")) << xml;
  // A failure's text is all the session said, its second error too.
  EXPECT_NE(std::string::npos, xml.find(":5:1: second")) << xml;
  EXPECT_NE(std::string::npos, xml.find("<system-out>1&gt; echo\n</system-out>")) << xml;
  for (const std::string& script : {pass, unmet, bad, crash}) std::remove(script.c_str());
}
