// The JUnit report's text: whatever a session wrote must leave the XML well-formed.

#include <gtest/gtest.h>

#include <string>

#include "JUnitReport.h"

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
