// The image and description an exported TEX leaves beside it, as the imports look for them.
#pragma once
#include <string>

// The name an export gives the image: the base name and extension (".dds", ".tga"), with
// "-ext" before the extension under "-renameconvtex"; inside the folder unless it is empty.
std::string ExportedImageName(const std::string& folder, const std::string& baseName, const char* extension);

// Whether imageName is there to import into texPath. When it is not, says why a user who
// edited an image would see no change: a warning when otherName (the image under the other
// "-renameconvtex" name) is there instead, an error when the description is there without
// any image, and nothing when the TEX was never exported.
bool FindImageToImport(const std::string& imageName, const std::string& otherName, const std::string& descriptionName,
                       const std::string& texPath);

// The description written beside the image; false after an error when it is missing.
bool ReadDescriptionOfImage(const std::string& imageName, const std::string& descriptionName,
                            const std::string& texPath, std::string& text);
