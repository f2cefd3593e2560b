/*
 * Turns the outcomes of a suite into one XML text in memory and then writes it to a file. Each
 * outcome becomes a testcase whose status decides what it holds: nothing extra for 0, a failure
 * for 1, an error above that. Script names, messages and transcripts go through Escaped, since
 * they may hold markup or broken bytes.
 */
#include "JUnitReport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "SessionWords.h"

namespace {

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

}  // namespace

// Serves attribute values and element text alike, which is why quotes are replaced too.
std::string JUnitReport::Escaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      // A length of 0 means no valid character starts here. One replacement character is written
      // and only one byte skipped, so a valid character right after it is kept.
      const std::size_t length = SessionWords::Utf8Length(text, i);
      out += length ? text.substr(i, length) : "\xef\xbf\xbd";
      i += length ? length : 1;
      continue;
    }
    ++i;
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\t':
      case '\n':
      case '\r':
        out += static_cast<char>(c);
        break;
      default:
        // XML 1.0 has no other control characters, not even as references.
        if (c >= 0x20 && c != 0x7f) out += static_cast<char>(c);
    }
  }
  return out;
}

std::string JUnitReport::Xml(const SessionSuite& suite) {
  int failures = 0;
  int errors = 0;
  // Counted first, because the opening tags carry the totals. Statuses 0, 1, 2 and 3 give four
  // tests, one failure and two errors.
  for (const SessionSuite::Outcome& outcome : suite.Outcomes()) {
    if (outcome.status == 1) ++failures;
    if (outcome.status > 1) ++errors;
  }
  const std::string counts = "tests=\"" + std::to_string(suite.Outcomes().size()) +
                             "\" failures=\"" + std::to_string(failures) + "\" errors=\"" +
                             std::to_string(errors) + "\" time=\"" + Seconds(suite.Seconds()) +
                             "\"";
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites " + counts +
                    ">\n  <testsuite name=\"vorhost\" " + counts + ">\n";
  for (const SessionSuite::Outcome& outcome : suite.Outcomes()) {
    xml += "    <testcase classname=\"vorhost\" name=\"" + Escaped(outcome.script) + "\" file=\"" +
           Escaped(outcome.script) + "\"";
    if (outcome.line) xml += " line=\"" + std::to_string(outcome.line) + "\"";
    xml += " time=\"" + Seconds(outcome.seconds) + "\">\n";
    if (outcome.status != 0) {
      const char* element = outcome.status == 1 ? "failure" : "error";
      xml += std::string("      <") + element + " message=\"" + Escaped(outcome.message) +
             "\" type=\"" + (outcome.status == 1 ? "unmet expectation" : "session error") + "\">" +
             Escaped(outcome.errors.empty() ? outcome.message : outcome.errors) + "</" + element +
             ">\n";
    }
    if (!outcome.transcript.empty())
      xml += "      <system-out>" + Escaped(outcome.transcript) + "</system-out>\n";
    xml += "    </testcase>\n";
  }
  return xml + "  </testsuite>\n</testsuites>\n";
}

// Replaces a file already at path. False with *error set when it cannot be opened, written in full
// or closed.
bool JUnitReport::Write(const SessionSuite& suite, const std::string& path, std::string* error) {
  const std::string xml = Xml(suite);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    *error = "cannot write the JUnit report " + path + ": " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(xml.data(), 1, xml.size(), file) == xml.size();
  // Buffered bytes may reach the disk only here, so a full disk can show up as a failed close. It
  // runs after a short write too, to release the file.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    *error = "cannot write the JUnit report " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}
