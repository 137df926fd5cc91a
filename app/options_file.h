// brindle.ini: default options in the command line's words, for runs started by a drop.
#pragma once
#include <string>

#include "app/options.h"
#include "common/log.h"

constexpr const char* kOptionsFileName = "brindle.ini";

enum class OptionsFile { Absent, Read, Bad };

// Reads the file at path: each line holds option words separated by blanks, "#" starts a
// comment to the end of its line. Messages name the file as shownName with the line. Bad
// when a line holds a word that is no option, a name, or an option without its number.
OptionsFile ReadOptionsFile(const std::string& path, const std::string& shownName, OptionSource& source, Log& log);
