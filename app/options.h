// Turning the command line into the run's options.
#pragma once
#include <span>
#include <string>
#include <vector>

#include "common/log.h"
#include "common/settings.h"

// How an option reads the argument after it: as a number, or as a name.
enum class OptionNumber {
  None,     // it takes no number
  Decimal,  // as atoi reads it
  Workers,  // a whole number, at most kMostWorkers (more is taken as that, with a warning)
  Name,     // no number: a name, taken as it is by applyName
};

// One option the scanner accepts: its spellings (compared ignoring letter case) and what
// it does to the settings; an option that takes a number gets the next argument read as one.
struct OptionRow {
  const char* spelling;
  const char* alias;  // a second spelling, or nullptr
  OptionNumber number;
  void (*apply)(RunOptions& settings, int number);
  void (*applyName)(RunOptions& settings, const std::string& name) = nullptr;  // for OptionNumber::Name
};

// Every option the scanner accepts, in the order the help lists them.
std::span<const OptionRow> OptionTable();

// One option as a source gave it.
struct GivenOption {
  const OptionRow* row;
  int number;
  std::string name;  // for an option that takes a name
};

// The options one source gives, in its order: the command line, a brindle.ini, a folder's
// record of how it was made.
struct OptionSource {
  std::string name;                // the file, for the echo; empty for the command line
  std::vector<std::string> words;  // as written, for the echo
  std::vector<GivenOption> options;

  // Applies the options over the settings, in order, so that a later one wins.
  void ApplyTo(RunOptions& settings) const;
  // "Options from brindle.ini: -re6 -tex -gmd", when it gives any.
  void Echo(Log& log) const;
};

// The run's options source by source, in the order they apply over the built-in defaults:
// each brindle.ini, a folder's record when the name has one, then the command line, which wins.
struct OptionLayers {
  std::vector<OptionSource> files;
  OptionSource commandLine;

  RunOptions Apply(const OptionSource* folderRecord = nullptr) const;
};

// Scans words into the source: options are appended (with their words), other words go to
// names, or are refused when names is nullptr; after a lone "--" every word is a name.
// Messages begin with where ("brindle.ini line 3: "). False when a word was a usage error:
// one that names no option (the message offers the nearest), a name where none belongs, an
// option without its number.
bool ScanWords(const std::vector<std::string>& words, const std::string& where, OptionSource& source,
               std::vector<std::string>* names, Log& log);

struct ScannedArguments {
  OptionSource commandLine;
  RunOptions options;              // the command line's options over the defaults
  std::vector<std::string> names;  // the arguments that are not options, in command-line order
  bool usageError = false;         // an unknown option, or one missing its number or with one it can't take
};

// Applies the options left to right; each unknown one is reported, and makes a usage error.
ScannedArguments ScanArguments(const std::vector<std::string>& arguments, Log& log);
// Reads a number the way atoi does: blanks, an optional sign, digits; 0 without digits.
int ReadDecimal(const std::string& text);
