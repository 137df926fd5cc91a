/*
 * Handles the image and the description text that lie beside a TEX. On export, AddPngExport adds a
 * PNG and a description that names it to the conversion's result. On import, StartTexImport takes
 * the paths from TexCompanionPaths, finds out which image to use, reads the description and
 * reports the chosen image's name. ReadPngPicture turns the bytes of a PNG into the Float4
 * picture.
 */
#include "texture/tex_companions.h"

#include <vector>

#include "common/fs.h"
#include "common/portability.h"
#include "texture/image_forms.h"
#include "texture/png_file.h"
#include "texture/tex_description.h"

// With renaming on, ".dds" becomes "-ext.dds".
std::string TexImageSuffix(const ConvertOptions& options, const char* extension) {
  return std::string(options.renameConvertedTex ? "-ext" : "") + extension;
}

namespace {

bool ReadText(const std::string& path, std::string& text) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes, Links::Refuse)) return false;
  text.assign(bytes.begin(), bytes.end());
  return true;
}

}  // namespace

// StartTexImport reads this list by position, so the order is fixed: the image under the current
// naming, the image under the other naming, the description, the PNG under the current naming. The
// description never carries "-ext". For base "a" and ".dds" with renaming on, the first two are
// "a-ext.dds" and "a.dds".
std::vector<std::string> TexCompanionPaths(const std::string& baseName, bool renamed, const char* extension) {
  const std::string plain = baseName + extension, withExt = baseName + "-ext" + extension;
  return {renamed ? withExt : plain, renamed ? plain : withExt, baseName + kTexDescriptionSuffix,
          baseName + (renamed ? "-ext" : "") + kPngSuffix};
}

// True only when the image is there under the expected name. An image under the other name gives a
// warning, a TEX description without an image gives an error, and with neither the answer is false
// without a message.
bool FindImageToImport(const std::string& imageName, const std::string& otherName, const std::string& descriptionName,
                       const std::string& texPath, Diagnostics& diagnostics) {
  if (IsRegularFile(imageName)) return true;
  if (IsRegularFile(otherName)) {
    diagnostics.Warning(
        "Found %s but not %s, the name this run imports from (\"-renameconvtex\" decides which). %s is "
        "left as it was.\n",
        otherName.c_str(), imageName.c_str(), texPath.c_str());
    return false;
  }
  // Another converter's text under the same name (a GMD's) is no sign of an export.
  std::string description;
  if (ReadText(descriptionName, description) && IsTexDescription(description))
    diagnostics.Error("Couldn't open %s for reading.\n", imageName.c_str());
  return false;
}

void AddPngExport(const ImageBuffer& picture, std::string description, ConversionResult& result,
                  const ConvertOptions& options) {
  // Encoded before anything is added, so a picture that cannot be encoded leaves no description
  // behind either.
  std::vector<uint8_t> png = WritePngRgba(picture);
  if (png.empty()) {
    result.diagnostics.Error("No PNG can be made of a picture of %u x %u pixels. Nothing written.\n", picture.width,
                             picture.height);
    return;
  }
  // This field is what DescriptionNamesPng looks for when a later import has to choose between two
  // images of the same age.
  description += std::string(kPngImageKey) + "=" + kPngImageValue + "\r\n";
  result.Add(TexImageSuffix(options, kPngSuffix), std::move(png), WrittenLine::Log, kCouldNotOpenForWriting);
  result.Add(kTexDescriptionSuffix, std::vector<uint8_t>(description.begin(), description.end()), WrittenLine::Console,
             kCouldNotOpenForWriting);
}

bool DescriptionNamesPng(std::string_view description) {
  bool png = false;
  ForEachDescriptionField(description, [&png](const std::string& key, const std::string& value) {
    // Key and value match on a part of the text, and a later matching field replaces the answer of
    // an earlier one.
    if (key.find(kPngImageKey) != std::string::npos) png = value.find(kPngImageValue) != std::string::npos;
    return true;
  });
  return png;
}

// A single image is taken without a message. When both are there the newer wins, and equal times
// are settled by the description: the PNG if it names one, otherwise the exported image. With
// neither there, the exported name is returned.
std::string ChooseImageToImport(const std::string& exportedName, const std::string& pngName,
                                std::string_view description, Diagnostics& diagnostics) {
  const bool exported = IsRegularFile(exportedName), png = IsRegularFile(pngName);
  if (exported != png) return png ? pngName : exportedName;
  if (!png) return exportedName;
  const int newer = CompareChangeTimes(pngName, exportedName);
  const bool takePng = newer > 0 || (newer == 0 && DescriptionNamesPng(description));
  const std::string& chosen = takePng ? pngName : exportedName;
  diagnostics.Warning("Both %s and %s are there; %s is imported, %s.\n", exportedName.c_str(), pngName.c_str(),
                      chosen.c_str(), newer != 0 ? "the newer" : "the one its description names");
  return chosen;
}

bool ReadDescriptionOfImage(const std::string& imageName, const std::string& descriptionName,
                            const std::string& texPath, std::string& text, Diagnostics& diagnostics) {
  if (ReadText(descriptionName, text)) return true;
  diagnostics.Error("Found %s but no description %s to import it with. %s is left as it was.\n", imageName.c_str(),
                    descriptionName.c_str(), texPath.c_str());
  return false;
}

bool StartTexImport(const std::vector<std::string>& companionPaths, ImportInput& input, std::string& imageName,
                    Diagnostics& diagnostics) {
  const std::string &exportedName = companionPaths[0], &descriptionName = companionPaths[2];
  const std::string& pngName = companionPaths[3];
  // A PNG is enough to go on, so the search for the exported image, with its messages, is skipped
  // when there is one.
  const bool png = IsRegularFile(pngName);
  if (!png && !FindImageToImport(exportedName, companionPaths[1], descriptionName, input.resourcePath, diagnostics))
    return false;
  // Read before the choice is made, because the choice needs it when both images have the same
  // time.
  std::string description;
  if (!ReadDescriptionOfImage(png ? pngName : exportedName, descriptionName, input.resourcePath, description,
                              diagnostics))
    return false;
  imageName = ChooseImageToImport(exportedName, pngName, description, diagnostics);
  // Replaces the input's files with the description alone, already loaded. The image is not read
  // here; the caller gets its name through imageName.
  input.files = {{descriptionName, true, {description.begin(), description.end()}}};
  return true;
}

// On a false return, picture is unchanged. Running out of memory in the step to Float4 throws
// std::bad_alloc instead, while a failure inside the PNG reader is reported as an error.
bool ReadPngPicture(const ImportedFile& png, Diagnostics& diagnostics, ImageBuffer& picture, int workers) {
  if (!png.present) {
    diagnostics.Error("Couldn't open %s for reading.\n", png.path.c_str());
    return false;
  }
  ImageBuffer argb;
  std::string error;
  if (!ReadPngRgba(png.bytes, argb, error)) {
    diagnostics.Error("%s is not a PNG this import reads (%s). TEX not updated.\n", png.path.c_str(), error.c_str());
    return false;
  }
  picture = Float4Of(argb, workers);
  return true;
}

bool IsPngName(const std::string& imageName) {
  // The length is tested first because size() - 4 would wrap round for a shorter name and make
  // substr throw.
  return imageName.size() >= 4 && EqualsNoCase(imageName.substr(imageName.size() - 4), kPngSuffix);
}
