#include "common/wildcard.h"

#include <vector>

#include "common/ascii.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool SameCharacter(char a, char b) { return (IsSeparator(a) && IsSeparator(b)) || AsciiLower(a) == AsciiLower(b); }

// The bytes of the UTF-8 character at the position: its lead byte and the continuation
// bytes after it (a stray byte counts as one character).
std::size_t CharacterLength(std::string_view name, std::size_t at) {
  std::size_t end = at + 1;
  while (end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) ++end;
  return end - at;
}

}  // namespace

bool HasWildcard(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

bool MatchesWildcard(std::string_view pattern, std::string_view name) {
  const std::size_t n = name.size();
  // after[j]: whether the rest of the pattern from the token in hand on matches name[j..];
  // filled from the pattern's end back, one token at a time.
  std::vector<char> after(n + 1, 0), here(n + 1, 0);
  after[n] = 1;
  std::size_t end = pattern.size();
  while (end > 0) {
    std::size_t start = end - 1;
    if (pattern[start] == '*')
      while (start > 0 && pattern[start - 1] == '*') --start;
    const std::string_view token = pattern.substr(start, end - start);
    if (token[0] == '*') {
      const bool crossesFolders = token.size() > 1;
      here[n] = after[n];
      for (std::size_t j = n; j-- > 0;)
        here[j] = after[j] || ((crossesFolders || !IsSeparator(name[j])) && here[j + 1]);
    } else {
      for (std::size_t j = 0; j <= n; ++j) here[j] = 0;
      for (std::size_t j = 0; j < n; ++j) {
        if (token[0] == '?') {
          // Only a character's first byte starts one.
          if ((static_cast<unsigned char>(name[j]) & 0xC0) == 0x80 || IsSeparator(name[j])) continue;
          here[j] = after[j + CharacterLength(name, j)];
        } else {
          here[j] = SameCharacter(token[0], name[j]) && after[j + 1];
        }
      }
    }
    after.swap(here);
    end = start;
  }
  return after[0] != 0;
}
