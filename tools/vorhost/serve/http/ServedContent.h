#ifndef ServedContent_h
#define ServedContent_h

#include <mutex>
#include <string>

// Bytes the server sends as they are, many times: a file of the page or a model's glTF. Each has
// a strong ETag (a hash of its bytes) and, made once when first asked for, a gzip form with an
// ETag of its own (another representation). Immutable once made but for that form, which any
// thread may ask for.
class ServedContent {
 public:
  ServedContent(std::string bytes, std::string type);
  ServedContent(const ServedContent&) = delete;
  ServedContent& operator=(const ServedContent&) = delete;

  const std::string& Bytes() const { return _bytes; }
  const std::string& Type() const { return _type; }
  const std::string& Tag() const { return _tag; }
  // The gzip form, compressed on the first call; empty when it would be no smaller.
  const std::string& Gzipped() const;
  const std::string& GzippedTag() const { return _gzippedTag; }

  // Whether an If-None-Match value names either form (or is "*"): the client holds these
  // bytes. Weak tags compare as their strong ones, as If-None-Match wants.
  bool MatchedBy(const std::string& ifNoneMatch) const;
  // Whether an Accept-Encoding value takes gzip: named, or '*', without q=0.
  static bool AcceptsGzip(const std::string& acceptEncoding);
  // data compressed as one gzip member; false when zlib fails. Quickly: with zlib's fastest
  // level, for bytes compressed once and sent once (a large answer of the API); else as well
  // as zlib does in reasonable time, for bytes sent many times.
  static bool Gzip(const std::string& data, std::string* out, bool quickly = false);

 private:
  std::string _bytes;
  std::string _type;
  std::string _tag;
  std::string _gzippedTag;
  mutable std::once_flag _gzipOnce;
  mutable std::string _gzipped;
};

#endif
