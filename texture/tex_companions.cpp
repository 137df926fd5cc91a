#include "texture/tex_companions.h"

#include <vector>

#include "common/fs.h"
#include "common/log.h"
#include "common/settings.h"
#include "texture/tex_description.h"

std::string TexImageSuffix(const ConvertOptions& options, const char* extension) {
  return std::string(options.renameConvertedTex ? "-ext" : "") + extension;
}

std::string ExportedImageName(const std::string& folder, const std::string& baseName, const char* extension) {
  return OutputName(folder, baseName, TexImageSuffix(ConvertOptionsOf(RunSettings), extension).c_str());
}

namespace {

bool ReadText(const std::string& path, std::string& text) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) return false;
  text.assign(bytes.begin(), bytes.end());
  return true;
}

}  // namespace

bool FindImageToImport(const std::string& imageName, const std::string& otherName, const std::string& descriptionName,
                       const std::string& texPath) {
  if (IsRegularFile(imageName)) return true;
  if (IsRegularFile(otherName)) {
    LogPrintf(
        "Warning: Found %s but not %s, the name this run imports from (\"-renameconvtex\" decides which). %s is "
        "left as it was.\n",
        otherName.c_str(), imageName.c_str(), texPath.c_str());
    return false;
  }
  // Another converter's text under the same name (a GMD's) is no sign of an export.
  std::string description;
  if (ReadText(descriptionName, description) && IsTexDescription(description))
    LogPrintf("Error: Couldn't open %s for reading.\n", imageName.c_str());
  return false;
}

bool ReadDescriptionOfImage(const std::string& imageName, const std::string& descriptionName,
                            const std::string& texPath, std::string& text) {
  if (ReadText(descriptionName, text)) return true;
  LogPrintf("Error: Found %s but no description %s to import it with. %s is left as it was.\n", imageName.c_str(),
            descriptionName.c_str(), texPath.c_str());
  return false;
}
