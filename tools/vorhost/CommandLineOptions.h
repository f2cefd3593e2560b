#ifndef CommandLineOptions_h
#define CommandLineOptions_h

#include <string>
#include <vector>

#include "ImportSettings.h"
#include "TranscriptPrinter.h"

// What vorhost was asked to do on its command line.
class CommandLineOptions {
 public:
  // Reads argv. False with *error set for an unknown option, a missing value, or standard input
  // ('-') among several scripts.
  bool Parse(int argc, const char* const* argv, std::string* error);

  // Several sessions, each run by a vorhost of its own: more than one script, a folder, or
  // --junit.
  bool Suite() const;

  static const char* Usage();

  std::vector<std::string> modules;  // --module, in order; empty: the plug-in beside vorhost
  bool check = false;                // --check
  bool prompt = false;               // --prompt: the prompt even when stdin is no terminal
  TranscriptPrinter::Format format = TranscriptPrinter::Text;
  bool help = false;
  bool version = false;
  std::string script;  // "" : none given; "-" : standard input
  std::vector<std::string> scripts;  // every script or folder given, script first
  std::string junit;                 // --junit FILE: a JUnit XML report of the sessions
  // What every session of a suite is run with: the options, without the scripts and --junit.
  std::vector<std::string> sessionOptions;
  ImportSettings imports;
};

#endif
