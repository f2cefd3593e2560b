#ifndef TranscriptCapture_h
#define TranscriptCapture_h

#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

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
  // The records since the last call.
  std::vector<std::string> TakeBatch();

 private:
  static ssize_t Write(void* cookie, const char* data, size_t size);

  EventHub* _hub;
  std::FILE* _file;
  std::unique_ptr<TranscriptPrinter> _printer;
  std::string _partial;  // a line not ended yet
  std::vector<std::string> _batch;
};

#endif
