// Turning the command line into the run's options.
#pragma once
#include <span>
#include <string>
#include <vector>

#include "common/log.h"
#include "common/settings.h"

// How an option reads the number in the argument after it.
enum class OptionNumber {
  None,     // it takes no number
  Decimal,  // as atoi reads it
  Workers,  // a whole number, at most kMostWorkers (more is taken as that, with a warning)
};

// One option the scanner accepts: its spellings (compared ignoring letter case) and what
// it does to the settings; an option that takes a number gets the next argument read as one.
struct OptionRow {
  const char* spelling;
  const char* alias;  // a second spelling, or nullptr
  OptionNumber number;
  void (*apply)(RunOptions& settings, int number);
};

// Every option the scanner accepts, in the order the help lists them.
std::span<const OptionRow> OptionTable();

struct ScannedArguments {
  RunOptions options;
  std::vector<std::string> names;  // the arguments that are not options, in command-line order
  bool usageError = false;         // an option was missing its number, or had one it can't take
};

// Applies the options left to right; unknown ones are reported and ignored.
ScannedArguments ScanArguments(const std::vector<std::string>& arguments, Log& log);
// Reads a number the way atoi does: blanks, an optional sign, digits; 0 without digits.
int ReadDecimal(const std::string& text);
