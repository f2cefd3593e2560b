#include "ServedContent.h"

#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ByteHash.h"

namespace {

// Strips spaces and tabs only. Text made of nothing else becomes empty, which lets Items drop
// blank entries.
std::string Trimmed(const std::string& text) {
  const std::string::size_type begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

std::vector<std::string> Items(const std::string& list) {
  std::vector<std::string> items;
  std::string::size_type begin = 0;
  for (;;) {
    const std::string::size_type comma = list.find(',', begin);
    // After the last comma the count is far too large, and substr cuts it at the end of the list.
    std::string item = Trimmed(list.substr(begin, comma - begin));
    if (!item.empty()) items.push_back(item);
    if (comma == std::string::npos) return items;
    begin = comma + 1;
  }
}

// An Accept-Encoding item's q: 1 unless it says otherwise; 0 for a q that is no number.
double Quality(const std::string& item) {
  std::string::size_type at = item.find(';');
  while (at != std::string::npos) {
    const std::string::size_type next = item.find(';', at + 1);
    const std::string parameter = Trimmed(item.substr(at + 1, next - at - 1));
    if (parameter.size() > 2 && (parameter[0] == 'q' || parameter[0] == 'Q') &&
        parameter[1] == '=') {
      char* end = nullptr;
      const double q = std::strtod(parameter.c_str() + 2, &end);
      // The number must reach the end of the parameter: "q=0.5" gives 0.5, "q=0.5x" gives 0.
      return end && *end == '\0' ? q : 0.0;
    }
    at = next;
  }
  return 1.0;
}

}  // namespace

ServedContent::ServedContent(std::string bytes, std::string type)
    : _bytes(std::move(bytes)), _type(std::move(type)) {
  char text[48];
  // Sixteen hash digits, a dash and the size in hex: at most 33 characters, so the buffer is
  // ample.
  std::snprintf(text, sizeof text, "%016llx-%llx",
                static_cast<unsigned long long>(ByteHash::Of(_bytes.data(), _bytes.size())),
                static_cast<unsigned long long>(_bytes.size()));
  _tag = "\"" + std::string(text) + "\"";
  _gzippedTag = "\"" + std::string(text) + "-gz\"";
}

const std::string& ServedContent::Gzipped() const {
  std::call_once(_gzipOnce, [this] {
    std::string gzipped;
    // On failure, or without a gain in size, _gzipped stays empty; the flag is spent either way,
    // so later calls don't compress again.
    if (Gzip(_bytes, &gzipped) && gzipped.size() < _bytes.size()) _gzipped.swap(gzipped);
  });
  return _gzipped;
}

bool ServedContent::MatchedBy(const std::string& ifNoneMatch) const {
  for (std::string tag : Items(ifNoneMatch)) {
    if (tag == "*") return true;
    if (tag.compare(0, 2, "W/") == 0) tag.erase(0, 2);
    if (tag == _tag || tag == _gzippedTag) return true;
  }
  return false;
}

bool ServedContent::AcceptsGzip(const std::string& acceptEncoding) {
  // -1 means not listed, which must stay distinct from a q of 0: "gzip;q=0, *" refuses gzip
  // although '*' scores 1, while "*;q=0.5" alone accepts it.
  double gzip = -1.0;
  double any = -1.0;
  for (const std::string& item : Items(acceptEncoding)) {
    std::string coding = Trimmed(item.substr(0, item.find(';')));
    std::transform(coding.begin(), coding.end(), coding.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (coding == "gzip" || coding == "x-gzip") gzip = std::max(gzip, Quality(item));
    if (coding == "*") any = std::max(any, Quality(item));
  }
  // Named, it says; else a '*' does.
  return gzip >= 0.0 ? gzip > 0.0 : any > 0.0;
}

bool ServedContent::Gzip(const std::string& data, std::string* out, bool quickly) {
  z_stream stream{};
  // Compressed once and sent often: the best zlib does, but for large bytes (a model's glTF),
  // where it costs seconds for little, and for answers made per request: its fastest, which on
  // a model's tables of floats also comes out smallest (10^6 uses: 4.0 MB at level 1, 4.5 at 6,
  // in a quarter of the time).
  const int level = quickly || data.size() > (4u << 20) ? Z_BEST_SPEED : Z_BEST_COMPRESSION;
  if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    return false;
  // zlib counts in 32 bits: larger bytes go in pieces.
  const size_t kPiece = 1u << 30;
  std::string result(std::min<size_t>(deflateBound(&stream, data.size()), kPiece), '\0');
  size_t in = 0;
  size_t written = 0;
  for (;;) {
    if (written == result.size()) result.resize(result.size() + result.size() / 2 + 1024);
    const size_t inPiece = std::min(data.size() - in, kPiece);
    const size_t outPiece = std::min(result.size() - written, kPiece);
    stream.next_in = reinterpret_cast<const Bytef*>(data.data() + in);
    stream.avail_in = static_cast<uInt>(inPiece);
    stream.next_out = reinterpret_cast<Bytef*>(&result[written]);
    stream.avail_out = static_cast<uInt>(outPiece);
    const int status = deflate(&stream, in + inPiece == data.size() ? Z_FINISH : Z_NO_FLUSH);
    in += inPiece - stream.avail_in;
    written += outPiece - stream.avail_out;
    if (status == Z_STREAM_END) break;
    // No room left is no failure: there is more room next time round.
    if (status != Z_OK && !(status == Z_BUF_ERROR && written == result.size())) {
      deflateEnd(&stream);
      return false;
    }
  }
  deflateEnd(&stream);
  result.resize(written);
  out->swap(result);
  return true;
}
