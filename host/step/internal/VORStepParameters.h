#ifndef VORStepParameters_h
#define VORStepParameters_h

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// An entity's parameters (the text between its outer parentheses, as VORStepEntityIndex gives
// it) parsed into values: references #N, integers, reals, strings, enumerations .X., binaries,
// $ and *, lists and typed parameters NAME(...). The values are flat, in the text's order: a
// list or a typed parameter is followed by its items, and 'end' says where its items end, so
// that nothing recurses however deep the file nests (at most VORStepEntityIndex::kMaxDepth).
class VORStepParameters {
 public:
  enum Kind : uint8_t {
    Reference,
    Integer,
    Real,
    String,
    Enumeration,
    Binary,
    Null,
    Derived,
    List,
    Typed
  };
  struct Value {
    Kind kind = Null;
    uint32_t end = 0;       // the position past this value and its items
    uint32_t count = 0;     // a list's or a typed parameter's items
    int64_t integer = 0;    // an integer's value, a reference's number
    double real = 0.0;      // a real's (an integer's too)
    std::string_view text;  // a string's as written (no quotes), an enumeration's or a type's name
  };

  // False with *why when the text is no list of parameters. (*values)[0] is a List of them.
  static bool Parse(std::string_view text, std::vector<Value>* values, const char** why);
  // The parts of a complex instance's text "A(...) B(...)": each name and its parameters' text.
  static bool Parts(std::string_view text,
                    std::vector<std::pair<std::string_view, std::string_view>>* parts,
                    const char** why);
  // A string's text with its escapes undone ('' \\ \S\ \X\ \X2\ \X4\), in UTF-8, without the
  // line breaks a writer breaks a long string with. False for what
  // it does not decode with certainty: a malformed escape, a code page (\P?\), a byte outside
  // ASCII.
  static bool Decode(std::string_view raw, std::string* utf8);
};

#endif
