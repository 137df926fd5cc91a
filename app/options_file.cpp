/*
 * Turns a text file of options into an OptionSource: each line is cut into words, which go to the
 * same scanner the command line uses. A bad line does not stop the later ones from being scanned,
 * so one run reports the problems of all lines.
 */
#include "app/options_file.h"

#include <algorithm>
#include <vector>

#include "arc/entry_paths.h"
#include "common/editable_text.h"
#include "common/fs.h"
#include "common/text.h"
#include "engine/extract.h"

namespace {

// A file of options is a few lines; anything larger is not one.
constexpr std::size_t kMostOptionsFileBytes = 64 * 1024;

std::vector<std::string> WordsOf(std::string_view line) {
  std::vector<std::string> words;
  // The comment is cut off before the split, so a "#" inside a word ends that word: "-tex#old"
  // gives "-tex".
  const std::size_t comment = line.find('#');
  if (comment != std::string_view::npos) line = line.substr(0, comment);
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t start = line.find_first_not_of(" \t\r\v\f", at);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(line.find_first_of(" \t\r\v\f", start), line.size());
    words.emplace_back(line.substr(start, end - start));
    at = end;
  }
  return words;
}

}  // namespace

OptionsFile ReadOptionsFile(const std::string& path, const std::string& shownName, OptionSource& source, Log& log) {
  if (!PathExists(path)) return OptionsFile::Absent;
  const std::string shown = EscapeControlCharacters(shownName);
  std::vector<std::string> lines;
  if (!ReadEditableText(path, shown, kMostOptionsFileBytes, Links::Follow, lines, log)) return OptionsFile::Bad;
  source.name = shownName;
  bool usable = true;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string where = FormatText("%s line %i: ", shown.c_str(), int(i + 1));
    // Passing nullptr for the names makes a name an error here. After a bad line the source may
    // still hold the options of good ones, so callers should use it only on Read.
    usable &= ScanWords(WordsOf(lines[i]), where, source, nullptr, log);
  }
  return usable ? OptionsFile::Read : OptionsFile::Bad;
}
