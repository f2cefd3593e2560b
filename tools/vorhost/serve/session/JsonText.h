#ifndef JsonText_h
#define JsonText_h

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "TranscriptPrinter.h"

namespace json_text {

// The documents serve answers with: built with a JSON library, keys in the order they are set.
typedef nlohmann::ordered_json Document;

// A document's text, compact; invalid UTF-8 in a name becomes U+FFFD, as in the transcript.
inline std::string Dump(const Document& document) {
  return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// text as a JSON string, as the transcript writes one: control bytes and DEL escaped, invalid
// UTF-8 as U+FFFD. For the records and errors that are joined as text.
inline std::string Q(std::string_view text) {
  return TranscriptPrinter::Quoted(std::string(text));
}

}  // namespace json_text

#endif
