#ifndef CaseFold_h
#define CaseFold_h

#include <string>
#include <string_view>

// UTF-8 text in one case, for a search that ignores it: the capitals of ASCII, Latin-1, Latin
// Extended-A, Greek and Cyrillic become their small letters, one character for one (no letter
// changes its length, so a match's place is kept); every other byte is kept as it is, invalid
// UTF-8 included.
std::string CaseFolded(std::string_view utf8);

#endif
