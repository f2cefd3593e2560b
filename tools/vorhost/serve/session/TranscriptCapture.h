#ifndef TranscriptCapture_h
#define TranscriptCapture_h

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "TranscriptPrinter.h"

class EventHub;

// The transcript of a served session as records: a JSON-lines printer writes into a stream that
// turns each line into one record (the same objects as --format jsonl, with the hub's number
// first as "seq"), published to the hub and kept for the answer to the request that caused it.
// Host thread only.
class TranscriptCapture {
 public:
  explicit TranscriptCapture(EventHub* hub);  // borrowed
  ~TranscriptCapture();
  TranscriptCapture(const TranscriptCapture&) = delete;
  TranscriptCapture& operator=(const TranscriptCapture&) = delete;

  // Null when the stream could not be made.
  TranscriptPrinter* Printer() { return _printer.get(); }
  // A record of serve's own (an error, say): a JSON object.
  void Add(const std::string& json);
  // The records since the last TakeBatch or DropBatch, as a JSON array appended to *json; they
  // are forgotten.
  void TakeBatch(std::string* json);
  void DropBatch();

 private:
  static ssize_t Write(void* cookie, const char* data, size_t size);
  // A JSON object of size bytes at json.
  void Add(const char* json, std::size_t size);

  EventHub* _hub;
  std::FILE* _file;
  std::unique_ptr<TranscriptPrinter> _printer;
  std::string _partial;  // a line not ended yet
  // The records of the batch, joined by commas: a statement's records take no allocation of
  // their own here, the room being kept from one batch to the next.
  std::string _batch;
};

#endif
