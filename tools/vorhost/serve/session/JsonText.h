#ifndef JsonText_h
#define JsonText_h

#include <string>
#include <string_view>

#include "TranscriptPrinter.h"

namespace json_text {

// text as a JSON string, as the transcript writes one: control bytes and DEL escaped, invalid
// UTF-8 as U+FFFD. The one quoting of every document serve answers with.
inline std::string Q(std::string_view text) {
  return TranscriptPrinter::Quoted(std::string(text));
}

}  // namespace json_text

#endif
