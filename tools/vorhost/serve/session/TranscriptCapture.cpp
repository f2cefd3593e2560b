/*
 * Receives the printer's text through a custom stdio stream, cuts it into lines, numbers each JSON
 * object and hands it to both the hub and the current batch.
 */
#include "TranscriptCapture.h"

#include <cstring>

#include "EventHub.h"

TranscriptCapture::TranscriptCapture(EventHub* hub) : _hub(hub), _file(nullptr) {
  cookie_io_functions_t io;
  std::memset(&io, 0, sizeof io);
  io.write = &TranscriptCapture::Write;
  _file = fopencookie(this, "w", io);
  if (_file) _printer.reset(new TranscriptPrinter(TranscriptPrinter::Jsonl, _file));
}

TranscriptCapture::~TranscriptCapture() {
  // The printer goes first because it writes to the stream. Closing the stream can flush buffered
  // text through Write, which still needs the other members.
  _printer.reset();
  if (_file) std::fclose(_file);
}

void TranscriptCapture::Add(const std::string& json) {
  // After a last number of 41, {"a":1} becomes {"seq":42,"a":1}; {} gets no comma. Text not
  // starting as an object is dropped.
  if (json.size() < 2 || json[0] != '{') return;
  long seq = _hub->Last() + 1;
  // The hub numbers records in the order they come, and only this thread appends.
  std::string record =
      "{\"seq\":" + std::to_string(seq) + (json[1] == '}' ? "" : ",") + json.substr(1);
  _hub->Append(record);
  _batch.push_back(record);
}

std::vector<std::string> TranscriptCapture::TakeBatch() {
  std::vector<std::string> batch;
  batch.swap(_batch);
  return batch;
}

ssize_t TranscriptCapture::Write(void* cookie, const char* data, size_t size) {
  TranscriptCapture* self = static_cast<TranscriptCapture*>(cookie);
  self->_partial.append(data, size);
  std::string::size_type start = 0;
  for (std::string::size_type end; (end = self->_partial.find('\n', start)) != std::string::npos;
       start = end + 1) {
    self->Add(self->_partial.substr(start, end - start));
  }
  // An unfinished line waits here for the next call, since stdio may split a line between writes.
  self->_partial.erase(0, start);
  return static_cast<ssize_t>(size);
}
