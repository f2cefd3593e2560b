/*
 * Hands out a script piece by piece: _part moves from the header to the file to each block, and
 * _at counts the file bytes read. With a folder set, bytes gather in _carried until they end a
 * line, for PortableScript::Rewrite. A snapshot is read once, since Next lets go of each block it
 * has sent; Size reads those blocks and belongs before the first Next.
 */
#include "JournalSnapshot.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "PortableScript.h"

JournalSnapshot::JournalSnapshot(std::string header, std::shared_ptr<const int> file,
                                 std::uint64_t fileBytes, Blocks blocks, std::string folder)
    : _header(std::move(header)),
      _file(std::move(file)),
      _fileBytes(_file ? fileBytes : 0),
      _blocks(std::move(blocks)),
      _folder(std::move(folder)) {}

long long JournalSnapshot::Size() const {
  if (!_folder.empty()) return -1;
  std::uint64_t size = _header.size() + _fileBytes;
  for (const auto& block : _blocks) size += block->size();
  return static_cast<long long>(size);
}

bool JournalSnapshot::Next(std::size_t maxBytes, std::string* piece, std::string* error) {
  piece->clear();
  for (;;) {
    std::string raw;
    if (_part == 0) {
      raw = _header;
      _part = 1;
    } else if (_part == 1 && _at < _fileBytes) {
      const std::uint64_t left = _fileBytes - _at;
      raw.resize(left < maxBytes ? static_cast<std::size_t>(left) : maxBytes);
      ssize_t n;
      // pread takes its place from _at and leaves the descriptor's own offset alone, so snapshots
      // sharing the file do not disturb each other.
      do n = pread(*_file, &raw[0], raw.size(), static_cast<off_t>(_at));
      while (n < 0 && errno == EINTR);
      if (n <= 0) {
        *error = std::string("the session's journal could not be read back: ") +
                 (n < 0 ? std::strerror(errno) : "its file is shorter than what was written");
        return false;
      }
      raw.resize(static_cast<std::size_t>(n));
      _at += static_cast<std::uint64_t>(n);
    } else if (_part == 1) {
      _part = 2;
      continue;
    } else if (_part - 2 < _blocks.size()) {
      raw = *_blocks[_part - 2];
      _blocks[_part - 2].reset();  // what was sent need not be kept
      ++_part;
    } else if (!_carried.empty()) {
      // A last line without its end: as it is.
      piece->swap(_carried);
      _carried.clear();
      return true;
    } else {
      return false;
    }
    if (_folder.empty()) {
      piece->swap(raw);
    } else {
      // Imports are named anew line by line: a piece ends at its last whole line.
      _carried += raw;
      const std::string::size_type end = _carried.rfind('\n');
      // No line has ended yet, so more is read: a line longer than maxBytes comes out whole.
      if (end == std::string::npos) continue;
      *piece = PortableScript::Rewrite(_carried.substr(0, end + 1), _folder);
      _carried.erase(0, end + 1);
    }
    if (!piece->empty()) return true;
  }
}

bool JournalSnapshot::ReadAll(std::string* script, std::string* error) {
  script->clear();
  error->clear();
  std::string piece;
  while (Next(1u << 20, &piece, error)) *script += piece;
  // Next is false at the end and on failure alike; the error tells which.
  return error->empty();
}
