/*
 * Turns a printer's byte stream into numbered JSON records. The printer writes to a custom stdio
 * stream whose Write callback cuts the bytes into lines; Add numbers each one, joins it to the
 * current batch and hands it to the hub.
 */
#include "TranscriptCapture.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "EventHub.h"

TranscriptCapture::TranscriptCapture(EventHub* hub) : _hub(hub), _file(nullptr) {
  cookie_io_functions_t io;
  std::memset(&io, 0, sizeof io);
  io.write = &TranscriptCapture::Write;
  _file = fopencookie(this, "w", io);
  if (_file) _printer.reset(new TranscriptPrinter(TranscriptPrinter::Jsonl, _file));
}

// The printer goes first because it holds the stream. Closing flushes what is buffered through
// Write, so the hub must still be alive here.
TranscriptCapture::~TranscriptCapture() {
  _printer.reset();
  if (_file) std::fclose(_file);
}

void TranscriptCapture::Add(const std::string& json) {
  Add(json.data(), json.size());
}

void TranscriptCapture::Add(const char* json, std::size_t size) {
  if (size < 2 || json[0] != '{') return;
  // The hub numbers records in the order they come, and only this thread appends.
  char seq[32];
  // After record 41, {"a":1} becomes {"seq":42,"a":1} and {} becomes {"seq":42}, without a stray
  // comma.
  const int seqSize = std::snprintf(seq, sizeof seq, "{\"seq\":%ld%s", _hub->Last() + 1,
                                    json[1] == '}' ? "" : ",");
  std::string record;
  record.reserve(static_cast<std::size_t>(seqSize) + size - 1);
  record.append(seq, static_cast<std::size_t>(seqSize));
  record.append(json + 1, size - 1);
  if (!_batch.empty()) _batch += ',';
  _batch += record;
  _hub->Append(std::move(record));
}

void TranscriptCapture::TakeBatch(std::string* json) {
  json->reserve(json->size() + _batch.size() + 2);
  *json += '[';
  *json += _batch;
  *json += ']';
  _batch.clear();
}

void TranscriptCapture::DropBatch() {
  _batch.clear();
}

// Stdio may split a line between calls, so an unfinished tail waits in _partial.
ssize_t TranscriptCapture::Write(void* cookie, const char* data, size_t size) {
  TranscriptCapture* self = static_cast<TranscriptCapture*>(cookie);
  self->_partial.append(data, size);
  std::string::size_type start = 0;
  for (std::string::size_type end; (end = self->_partial.find('\n', start)) != std::string::npos;
       start = end + 1) {
    self->Add(self->_partial.data() + start, end - start);
  }
  self->_partial.erase(0, start);
  return static_cast<ssize_t>(size);
}
