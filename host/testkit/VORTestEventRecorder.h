#ifndef VORTestEventRecorder_h
#define VORTestEventRecorder_h

#include <set>
#include <string>
#include <vector>

#include "VOREventStream.h"

// Records the host's event stream as readable lines, "<kind> <subject> <detail>" with empty parts
// left out, e.g. "command-created VORImmSimpleCommand" or
// "transition-fired VORImmSimpleCommand InitialState -> (end)", and compares them with the lines
// a test expects.
//
// It listens from construction to destruction (or between Start and Stop).
class VORTestEventRecorder : public VORHostEventListener {
 public:
  VORTestEventRecorder();
  ~VORTestEventRecorder() override;
  VORTestEventRecorder(const VORTestEventRecorder&) = delete;
  VORTestEventRecorder& operator=(const VORTestEventRecorder&) = delete;

  void Start();
  void Stop();
  // Leaves events of kind out of the record (e.g. subscriptions, when a test looks at commands).
  void Ignore(VORHostEventKind kind);
  // Records only the kinds given from now on; an empty list records every kind again.
  void RecordOnly(const std::vector<VORHostEventKind>& kinds);

  void OnHostEvent(const VORHostEvent& event) override;

  const std::vector<std::string>& Lines() const { return _lines; }
  // The lines recorded so far, which are then forgotten.
  std::vector<std::string> Take();
  void Clear() { _lines.clear(); }

  // Non-zero when the record is exactly expected.
  int Matches(const std::vector<std::string>& expected) const;
  // Non-zero when expected appears in the record in order, other lines allowed in between.
  int ContainsInOrder(const std::vector<std::string>& expected) const;
  // Both lists side by side, the first difference marked: what a failing test prints.
  std::string Explain(const std::vector<std::string>& expected) const;

  static std::string Format(const VORHostEvent& event);
  // The line an event of this kind, subject and detail is recorded as: what a test expects.
  static std::string Line(VORHostEventKind kind, const std::string& subject,
                          const std::string& detail = "");
  static std::string Explain(const std::vector<std::string>& expected,
                             const std::vector<std::string>& actual);

 private:
  std::vector<std::string> _lines;
  std::set<int> _ignored;
  std::set<int> _only;
  int _listening;
};

#endif
