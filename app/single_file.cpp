#include "app/single_file.h"

#include <cstdio>
#include <string>

#include "common/fs.h"
#include "common/log.h"
#include "common/portability.h"
#include "common/settings.h"

namespace {

// The text after the first "." of the whole name, at most four characters, lower-cased.
std::string SingleFileExtension(const std::string& name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string::npos) return {};
  std::string extension = name.substr(dot + 1, 4);
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return extension;
}

}  // namespace

bool RunSingleFile() {
  std::FILE* file = IsRegularFile(RunSettings.archiveName) ? OpenFile(RunSettings.archiveName, "rb") : nullptr;
  if (!file) {
    RunSettings.action = Action::Create;
    return false;
  }
  std::fclose(file);
  if (SingleFileExtension(RunSettings.archiveName) == "arc") {
    RunSettings.action = Action::Extract;
    return false;
  }
  LogPrintf("Single-file mode.\n");
  LogPrintf("Could not determine compatible file type.\n");
  return true;
}
