#ifndef CommandLineOptions_h
#define CommandLineOptions_h

#include <string>
#include <vector>

#include "ImportSettings.h"
#include "TranscriptPrinter.h"

// What vorhost was asked to do on its command line.
class CommandLineOptions {
 public:
  // Reads argv. False with *error set for an unknown option, a missing value or a second script.
  bool Parse(int argc, const char* const* argv, std::string* error);

  static const char* Usage();

  std::vector<std::string> modules;  // --module, in order; empty: the plug-in beside vorhost
  bool check = false;                // --check
  bool prompt = false;               // --prompt: the prompt even when stdin is no terminal
  TranscriptPrinter::Format format = TranscriptPrinter::Text;
  bool help = false;
  bool version = false;
  std::string script;  // "" : none given; "-" : standard input
  ImportSettings imports;
};

#endif
