#ifndef SessionJournal_h
#define SessionJournal_h

#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "VOREventStream.h"

// The session so far as a script that 'vorhost --check' replays to the same outcome: every
// statement that ran, in order, each followed by expect lines for what it did (the paths
// accepted and refused, the reports, then the focus, the selection and the commands alive).
// An expectation that did not hold when it ran is kept as a comment, so the replay passes where
// the session did. Host thread only; listens to the host's events between Begin and End.
//
// A long session's journal is larger than memory should hold: past a few MiB, its lines go to a
// temporary file of its own (made exclusively, unlinked, gone with the process), and the script
// is read back from it.
class SessionJournal : public VORHostEventListener {
 public:
  SessionJournal() = default;
  ~SessionJournal();
  SessionJournal(const SessionJournal&) = delete;
  SessionJournal& operator=(const SessionJournal&) = delete;

  // A line that sets the session up (an import, a statement of the start script): kept as is.
  void AddSetUp(const std::string& line);
  // The statement about to run.
  void Begin();
  void OnHostEvent(const VORHostEvent& event) override;
  // The statement that ran: its text; unmet for an expectation that did not hold; state is the
  // expect lines for the state after it ("" for a statement that cannot change it).
  void End(const std::string& source, bool unmet, const std::string& state);

  // Forgets the statement that was running: it failed and changed nothing.
  void Discard();
  // Forgets every line: the session is recorded anew (a reload replays it).
  void Clear();

  // The script: header lines (comments), then every line in order.
  std::string Script(const std::string& header) const;
  long LineCount() const { return _lineCount; }
  // The bytes of lines held in memory (the rest are in the file).
  std::size_t HeldBytes() const { return _held.size(); }

  // The longest start of text, in whole words, that an expect line can hold and still find in
  // text: no word that opens a comment, no line break, single blanks only.
  static std::string ExpectableText(const std::string& text);

 private:
  bool _recording = false;
  std::vector<std::string> _events;  // expect lines for the statement running
  std::unordered_set<std::string> _seen;  // the same lines, to keep each once
  void Add(const std::string& line);

  std::string _held;  // the newest lines, each ending in '\n'
  std::FILE* _spilled = nullptr;
  long _lineCount = 0;
};

#endif
