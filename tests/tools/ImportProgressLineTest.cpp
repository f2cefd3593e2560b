// A read's progress: one line rewritten in place at a terminal, sparse plain lines elsewhere, a
// share and an estimate in every phase.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ImportProgressLine.h"

namespace {

// What a progress line wrote, given the reports (seconds, share, phase) and the end.
struct Report {
  double seconds;
  double done;
  const char* phase;
};
std::string Shown(bool terminal, const std::vector<Report>& reports, double end, bool succeeded,
                  const std::string& file = "big.step", int columns = 0) {
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  {
    ImportProgressLine line(file, out, terminal, columns);
    for (const Report& r : reports) line.ReportAt(r.seconds, r.done, r.phase);
    line.FinishAt(end, succeeded);
  }
  std::fclose(out);
  std::string shown(text, size);
  std::free(text);
  return shown;
}

// A read of 40 s: the parse (reading) for 20 s, meshing for 20 s, a report every 0.1 s.
std::vector<Report> LongRead() {
  std::vector<Report> reports;
  for (int tenth = 0; tenth <= 400; ++tenth) {
    const double seconds = tenth / 10.0;
    if (seconds < 20)
      reports.push_back({seconds, seconds / 20, "reading"});
    else
      reports.push_back({seconds, (seconds - 20) / 20, "meshing"});
  }
  return reports;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(ImportProgressLine, AtATerminalOneLineIsRewrittenInPlace) {
  const std::string shown = Shown(true, LongRead(), 40.05, true);
  // One line: no newline until the end, each rewrite goes back to the line's start and clears
  // it; at most five a second.
  EXPECT_EQ(Count(shown, "\n"), 1u) << shown;
  EXPECT_LE(Count(shown, "\r\033[K"), 5u * 40 + 2);
  EXPECT_GE(Count(shown, "\r\033[K"), 100u);
  // The parse has a share and an estimate, as every phase.
  EXPECT_NE(shown.find("vorhost: importing big.step: reading 50% (about 10 s left in it, 10 s so far)"),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("meshing 50% (about 10 s left in it, 30 s so far)"), std::string::npos);
  const std::string end = "\r\033[Kvorhost: imported big.step in 40.0 s\n";
  EXPECT_EQ(shown.substr(shown.size() - end.size()), end);
}

TEST(ImportProgressLine, ElsewhereLinesAreSparseAndPlain) {
  const std::string shown = Shown(false, LongRead(), 40.05, true);
  EXPECT_EQ(shown.find('\r'), std::string::npos);
  EXPECT_EQ(shown.find('\033'), std::string::npos);
  // A line at 1 s, 11 s, the new phase at 20 s, 30 s, 40 s, and the end.
  EXPECT_EQ(Count(shown, "\n"), 6u) << shown;
  EXPECT_NE(shown.find("vorhost: importing big.step: reading 55% (about 9 s left in it, 11 s so far)\n"),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("vorhost: importing big.step: meshing 0% (20 s so far)\n"),
            std::string::npos)
      << shown;
}

TEST(ImportProgressLine, AQuickReadShowsNothingAndAFailedOneClearsItsLine) {
  EXPECT_EQ(Shown(true, {{0.1, 0.5, "reading"}, {0.9, 1.0, "meshing"}}, 0.95, true), "");
  EXPECT_EQ(Shown(false, {{0.1, 0.5, "reading"}}, 0.5, false), "");
  // The error follows on a clean line.
  const std::string failed = Shown(true, {{1.5, 0.5, "reading"}}, 2.0, false);
  EXPECT_EQ(failed.substr(failed.size() - 4), "\r\033[K");
  EXPECT_EQ(failed.find('\n'), std::string::npos);
}

// A line never wider than the terminal (one column short of it): a long name is shortened from
// its start, by characters, not bytes.
TEST(ImportProgressLine, AtATerminalTheLineFitsItsWidth) {
  const std::string file = "/very/long/folder/\xC3\xA9t\xC3\xA9/assembly.step";  // "été"
  auto lineAt = [&](int columns) {
    const std::string shown = Shown(true, {{1.5, 0.25, "meshing"}}, 2.0, false, file, columns);
    return shown.substr(4, shown.size() - 8);  // between the two clears
  };
  EXPECT_EQ(lineAt(50), "vorhost: importing ...p: meshing 25% (2 s so far)");
  // 65 characters, 67 bytes.
  EXPECT_EQ(lineAt(66), "vorhost: importing ...\xC3\xA9t\xC3\xA9/assembly.step: meshing 25% (2 s so far)");
  // Wide enough, or not a terminal: the whole name.
  EXPECT_NE(lineAt(200).find(file), std::string::npos);
  EXPECT_NE(Shown(false, {{1.5, 0.25, "meshing"}}, 2.0, false, file, 20).find(file),
            std::string::npos);
}

}  // namespace
