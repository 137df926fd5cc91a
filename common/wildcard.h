// Names matched against patterns of "*" and "?", as a user chooses files and entries.
#pragma once
#include <string_view>

// Whether the name matches the whole pattern, ASCII letter case ignored and "\" the same as
// "/": "?" is one character and "*" any run of characters within one folder or file name
// (neither takes a separator); "**" is any run, separators included.
bool MatchesWildcard(std::string_view pattern, std::string_view name);
// Whether the text holds "*" or "?".
bool HasWildcard(std::string_view text);
