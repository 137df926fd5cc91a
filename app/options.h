// Turning the command line into RunSettings.
#pragma once
#include <string>
#include <vector>

struct PositionalNames {
  std::vector<std::string> names;  // in command-line order
};

// Applies the options left to right; gives the names that are not options.
PositionalNames ScanArguments(const std::vector<std::string>& arguments);
// Reads a number the way atoi does: blanks, an optional sign, digits; 0 without digits.
int ReadDecimal(const std::string& text);
