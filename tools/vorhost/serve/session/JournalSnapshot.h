#ifndef JournalSnapshot_h
#define JournalSnapshot_h

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The session's script as it was when a download began, read in pieces on the thread that sends
// it while the journal goes on: a header, the lines in the journal's file up to where they were
// (the file only grows past them), then the lines that were in memory (blocks shared with the
// journal, never changed, and the newest few copied). Whatever its size, it holds little more
// than what the journal held, and many of them share that.
class JournalSnapshot {
 public:
  typedef std::vector<std::shared_ptr<const std::string>> Blocks;

  // file: the journal's file (its descriptor), null for none; its first fileBytes bytes are
  // lines. folder: when not "", each import is named relative to it (PortableScript::Rewrite).
  JournalSnapshot(std::string header, std::shared_ptr<const int> file, std::uint64_t fileBytes,
                  Blocks blocks, std::string folder);

  // The bytes Next gives in all, or -1 when imports are named anew (the length is not known
  // before).
  long long Size() const;
  // The next piece (whole lines, at most about maxBytes) into *piece; false at the end, or
  // with *error set when the file could not be read.
  bool Next(std::size_t maxBytes, std::string* piece, std::string* error);
  // All of it; false with *error set when the file could not be read.
  bool ReadAll(std::string* script, std::string* error);

 private:
  std::string _header;
  std::shared_ptr<const int> _file;
  std::uint64_t _fileBytes;
  Blocks _blocks;
  std::string _folder;
  // Where Next is: the header (0), the file (1), the blocks (2 + index).
  std::size_t _part = 0;
  std::uint64_t _at = 0;
  std::string _carried;  // a line begun in the piece before, when imports are named anew
};

#endif
