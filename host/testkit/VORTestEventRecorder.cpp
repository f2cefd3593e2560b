/*
 * Turns each event the host stream delivers into one line of text, kept in order of arrival, and
 * compares that list with the lines a test expects. OnHostEvent filters by kind before anything is
 * stored, so changing a filter affects later events and leaves the lines already kept alone.
 * Recorded events are formatted through Line, which a test can also call to build its
 * expectations.
 */
#include "VORTestEventRecorder.h"

#include <algorithm>
#include <sstream>

VORTestEventRecorder::VORTestEventRecorder() : _listening(0) {
  Start();
}

VORTestEventRecorder::~VORTestEventRecorder() {
  // The stream was given this object's address, so it has to be taken back before the object goes.
  Stop();
}

void VORTestEventRecorder::Start() {
  // A repeated Start returns here, so AddListener runs once per listening period and one
  // RemoveListener in Stop matches it.
  if (_listening) return;
  VOREventStream::AddListener(this);
  _listening = 1;
}

void VORTestEventRecorder::Stop() {
  if (!_listening) return;
  VOREventStream::RemoveListener(this);
  _listening = 0;
}

void VORTestEventRecorder::Ignore(VORHostEventKind kind) {
  _ignored.insert(kind);
}

void VORTestEventRecorder::RecordOnly(const std::vector<VORHostEventKind>& kinds) {
  // The new list replaces the previous one instead of adding to it.
  _only.clear();
  for (VORHostEventKind kind : kinds) _only.insert(kind);
}

void VORTestEventRecorder::OnHostEvent(const VORHostEvent& event) {
  // Ignore wins over RecordOnly: a kind in both sets is dropped.
  if (_ignored.count(event.kind)) return;
  if (!_only.empty() && !_only.count(event.kind)) return;
  _lines.push_back(Format(event));
}

std::vector<std::string> VORTestEventRecorder::Take() {
  std::vector<std::string> lines;
  lines.swap(_lines);
  return lines;
}

int VORTestEventRecorder::Matches(const std::vector<std::string>& expected) const {
  return _lines == expected ? 1 : 0;
}

int VORTestEventRecorder::ContainsInOrder(const std::vector<std::string>& expected) const {
  size_t next = 0;
  // Each recorded line satisfies at most one expected line. With a, b, a recorded, expecting a, a
  // succeeds, but b, a, a stops at 2 of 3 and gives 0. An empty expectation matches any record.
  for (const std::string& line : _lines)
    if (next < expected.size() && line == expected[next]) ++next;
  return next == expected.size() ? 1 : 0;
}

std::string VORTestEventRecorder::Explain(const std::vector<std::string>& expected) const {
  return Explain(expected, _lines);
}

std::string VORTestEventRecorder::Format(const VORHostEvent& event) {
  // A std::string must not be built from a null pointer, so null becomes empty, which Line leaves
  // out.
  return Line(event.kind, event.subject ? event.subject : "", event.detail ? event.detail : "");
}

std::string VORTestEventRecorder::Line(VORHostEventKind kind, const std::string& subject,
                                       const std::string& detail) {
  std::string line = VOREventStream::KindName(kind);
  if (!subject.empty()) line.append(" ").append(subject);
  if (!detail.empty()) line.append(" ").append(detail);
  return line;
}

std::string VORTestEventRecorder::Explain(const std::vector<std::string>& expected,
                                          const std::vector<std::string>& actual) {
  // Eight is the length of the heading "expected", so the unsigned width - 8 below cannot wrap
  // around.
  size_t width = 8;
  for (const std::string& line : expected) width = std::max(width, line.size());
  const size_t rows = std::max(expected.size(), actual.size());
  size_t firstDifference = rows;
  for (size_t i = 0; i < rows && firstDifference == rows; ++i) {
    const bool same = i < expected.size() && i < actual.size() && expected[i] == actual[i];
    if (!same) firstDifference = i;
  }

  std::ostringstream out;
  out << "    " << std::string("expected").append(width - 8, ' ') << " | recorded\n";
  for (size_t i = 0; i < rows; ++i) {
    const std::string left = i < expected.size() ? expected[i] : "-";
    const std::string right = i < actual.size() ? actual[i] : "-";
    out << (i == firstDifference ? "==> " : "    ") << left << std::string(width - left.size(), ' ')
        << " | " << right << '\n';
  }
  if (firstDifference == rows)
    out << "    (the same " << rows << " lines)\n";
  else
    out << "first difference at line " << firstDifference + 1 << " of " << expected.size()
        << " expected, " << actual.size() << " recorded\n";
  return out.str();
}
