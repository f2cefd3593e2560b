#ifndef VORStepCharacters_h
#define VORStepCharacters_h

// The characters of the exchange format's words, as both the entity index and the parameter
// parser read them: white space between tokens, digits, and the letters of a type's name
// (upper case only: the format writes names in capitals).
inline bool VORStepIsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}
inline bool VORStepIsDigit(char c) {
  return c >= '0' && c <= '9';
}
inline bool VORStepIsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || VORStepIsDigit(c) || c == '_';
}

#endif
