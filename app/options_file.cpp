#include "app/options_file.h"

#include <algorithm>
#include <vector>

#include "archive/extract.h"
#include "common/fs.h"
#include "common/text.h"

namespace {

// A file of options is a few lines; anything larger is not one.
constexpr std::size_t kMostOptionsFileBytes = 64 * 1024;

std::vector<std::string> WordsOf(std::string_view line) {
  std::vector<std::string> words;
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
  std::vector<uint8_t> contents;
  if (!IsRegularFile(path) || !ReadWholeFile(path, contents)) {
    log.Printf("Error: Couldn't read %s.\n", shown.c_str());
    return OptionsFile::Bad;
  }
  if (contents.size() > kMostOptionsFileBytes) {
    log.Printf("Error: %s is larger than %i bytes; it should hold a few lines of options.\n", shown.c_str(),
               int(kMostOptionsFileBytes));
    return OptionsFile::Bad;
  }
  source.name = shownName;
  const std::string_view text(reinterpret_cast<const char*>(contents.data()), contents.size());
  bool usable = true;
  int lineNumber = 0;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    ++lineNumber;
    const std::string where = FormatText("%s line %i: ", shown.c_str(), lineNumber);
    usable &= ScanWords(WordsOf(text.substr(start, end - start)), where, UnknownOptions::Refuse, source, nullptr, log);
    start = end + 1;
  }
  return usable ? OptionsFile::Read : OptionsFile::Bad;
}
