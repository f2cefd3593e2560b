#ifndef SessionJournal_h
#define SessionJournal_h

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "VOREventStream.h"

class JournalSnapshot;

// The session so far as a script that 'vorhost --check' replays to the same outcome: every
// statement that ran, in order, each followed by expect lines for what it did (the paths
// accepted and refused, the reports, then the focus, the selection and the commands alive).
// An expectation that did not hold when it ran is kept as a comment, so the replay passes where
// the session did. Host thread only; listens to the host's events between Begin and End.
//
// A long session's journal is larger than memory should hold: past a few MiB, its lines go to a
// temporary file of its own in $TMPDIR (else /tmp; made exclusively, unlinked, gone with the
// process), and the script is read back from it. When the file cannot be written (the disk is
// full), the lines stay in memory, up to a cap, and the file is tried again later; beyond the
// cap, lines are let go, and the script says where and how many. Either is told once
// (TakeFailures).
class SessionJournal : public VORHostEventListener {
 public:
  // heldBytes: the lines held in memory before they go to the file; maxHeldBytes: those held
  // while the file cannot be written.
  explicit SessionJournal(std::size_t heldBytes = 4u << 20, std::size_t maxHeldBytes = 64u << 20);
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

  // The script: header lines (comments), then every line in order; one that could not be read
  // back from the file ends with a comment that says so.
  std::string Script(const std::string& header) const;
  // The script as it is now, to read on another thread while the journal goes on; imports
  // named relative to folder when it is not "".
  std::shared_ptr<JournalSnapshot> Snapshot(const std::string& header,
                                            const std::string& folder) const;
  long LineCount() const { return _lineCount; }
  // The bytes of lines held in memory (the rest are in the file).
  std::size_t HeldBytes() const { return _heldBytes; }
  // What went wrong with the file since last asked (each told once), "" for nothing.
  std::string TakeFailures();

  // The longest start of text, in whole words, that an expect line can hold and still find in
  // text: no word that opens a comment, no line break, single blanks only.
  static std::string ExpectableText(const std::string& text);

 private:
  bool _recording = false;
  std::vector<std::string> _events;  // expect lines for the statement running
  std::unordered_set<std::string> _seen;  // the same lines, to keep each once
  void Add(const std::string& line);

  // Writes the lines held to the file; false (the lines still held) when it cannot.
  bool Spill();
  void Seal();
  // The comment that stands for lines let go, "" for none.
  std::string LostLines() const;

  std::size_t _heldLimit;
  std::size_t _maxHeld;
  // The lines held, oldest first, in blocks that snapshots share, then the block being filled;
  // each line ends in '\n'.
  std::vector<std::shared_ptr<const std::string>> _sealed;
  std::string _open;
  std::size_t _heldBytes = 0;
  std::shared_ptr<const int> _file;  // the file's descriptor, shared with snapshots
  std::uint64_t _fileBytes = 0;      // what the file holds of lines written whole
  std::size_t _retryAt = 0;          // held bytes at which a file that failed is tried again
  long _lost = 0;                    // lines let go since the last kept
  long _lostFrom = 0;                // the number of the first of them
  std::string _why;                  // why the file failed last
  std::string _failures;             // not yet told
  long _lineCount = 0;
};

#endif
