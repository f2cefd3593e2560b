#ifndef JUnitReport_h
#define JUnitReport_h

#include <string>

#include "SessionSuite.h"

// A suite's outcomes as the JUnit XML that CI systems read: a test case for each session, an
// unmet expectation as its failure (the message and the line it names), a session that could
// not run or crashed as its error, and what the session wrote.
class JUnitReport {
 public:
  static std::string Xml(const SessionSuite& suite);
  // Writes Xml to path. False with *error set.
  static bool Write(const SessionSuite& suite, const std::string& path, std::string* error);
  // text fit for an XML attribute or element: markup escaped, control characters but tab and
  // line breaks dropped, invalid UTF-8 as U+FFFD.
  static std::string Escaped(const std::string& text);
};

#endif
