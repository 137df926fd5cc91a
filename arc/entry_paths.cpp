#include "arc/entry_paths.h"

#include <algorithm>
#include <string_view>

#include "common/ascii.h"
#include "common/text.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Windows takes the part before the first dot, less trailing blanks, for the device; it also
// counts COM and LPT with a digit 0 or a superscript 1, 2 or 3 among them.
bool IsDeviceName(std::string_view name) {
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"})
    if (EqualsNoCase(stem, device)) return true;
  if (stem.size() < 4 || (!EqualsNoCase(stem.substr(0, 3), "COM") && !EqualsNoCase(stem.substr(0, 3), "LPT")))
    return false;
  const std::string_view number = stem.substr(3);
  if (number.size() == 1) return number[0] >= '0' && number[0] <= '9';
  return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

// Characters a console acts on rather than shows: the C0 and C1 controls, DEL, and the
// bidirectional overrides and isolates, which reorder the text after them.
bool IsConsoleControl(uint32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

bool HasControlCharacter(const std::string& path) {
  for (std::size_t at = 0; at < path.size();) {
    uint32_t c = 0;
    const std::size_t length = Utf8CharacterAt(path, at, c);
    if (length && IsConsoleControl(c)) return true;
    at += length ? length : 1;
  }
  return false;
}

std::string EscapeControlCharacters(const std::string& text) {
  std::string shown;
  for (std::size_t at = 0; at < text.size();) {
    uint32_t c = 0;
    const std::size_t length = Utf8CharacterAt(text, at, c);
    if (length && !IsConsoleControl(c)) {
      shown.append(text, at, length);
    } else {
      // A character's every byte, or the one byte that starts no character.
      for (std::size_t i = 0; i < std::max<std::size_t>(length, 1); ++i)
        shown += FormatText("\\x%02X", static_cast<unsigned char>(text[at + i]));
    }
    at += length ? length : 1;
  }
  return shown;
}

const char* EntryPathProblem(const std::string& path) {
  // First, so that no other check's message shows the raw bytes.
  if (HasControlCharacter(path)) return "its path holds control characters";
  if (!IsContainedEntryPath(path)) return "its path leaves the output folder";
  if (!WindowsCanHoldEntryPath(path)) return "its path has a name Windows does not allow";
  return nullptr;
}

bool IsContainedEntryPath(const std::string& path) {
  if (path.empty() || IsSeparator(path[0])) return false;
  if (path.size() >= 2 && path[1] == ':') return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (path.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

std::string NormalisedEntryPath(const std::string& path) {
  std::string normalised;
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find_first_of("\\/", start), path.size());
    const std::string_view name = std::string_view(path).substr(start, end - start);
    if (!name.empty() && name != ".") {
      if (!normalised.empty()) normalised += '\\';
      normalised += name;
    }
    start = end + 1;
  }
  return normalised;
}

std::string SameFileKey(const std::string& path) { return AsciiLowerCase(NormalisedEntryPath(path)); }

const char* FolderItemNameProblem(const std::string& name) {
  if (name.find('\\') != std::string::npos) return "holds a backslash, which separates folders in an archive";
  if (HasControlCharacter(name)) return "holds control characters";
  return nullptr;
}

bool WindowsCanHoldEntryPath(const std::string& path) {
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find_first_of("\\/", start), path.size());
    const std::string_view name = std::string_view(path).substr(start, end - start);
    if (!name.empty() && (name.back() == '.' || name.back() == ' ')) return false;
    if (IsDeviceName(name) || name.find_first_of("<>:\"|?*") != std::string_view::npos) return false;
    start = end + 1;
  }
  return true;
}
