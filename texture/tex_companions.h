// The image and description an exported TEX leaves beside it, as the imports look for them.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "common/conversion_output.h"
#include "texture/image_buffer.h"

constexpr const char* kDdsSuffix = ".dds";
constexpr const char* kTgaSuffix = ".tga";
constexpr const char* kPngSuffix = ".png";
// The description line that says the export wrote a PNG.
constexpr const char* kPngImageKey = "Image";
constexpr const char* kPngImageValue = "PNG";
// The description is the plain base name with ".txt".
constexpr const char* kTexDescriptionSuffix = ".txt";
// What the exports say when they can't write a companion.

// The suffix an export gives the image: its extension, with "-ext" before it under
// "-renameconvtex".
std::string TexImageSuffix(const ConvertOptions& options, const char* extension);

// The files a TEX import looks at, in this order: the image it imports (with "-ext" before
// the extension when renamed), the image under the other name, the description, and a
// PNG of the texture (named as the image is).
std::vector<std::string> TexCompanionPaths(const std::string& baseName, bool renamed, const char* extension);

// Whether imageName is there to import into texPath. When it is not, says why a user who
// edited an image would see no change: a warning when otherName (the image under the other
// "-renameconvtex" name) is there instead, an error when the description is there without
// any image, and nothing when the TEX was never exported.
bool FindImageToImport(const std::string& imageName, const std::string& otherName, const std::string& descriptionName,
                       const std::string& texPath, Diagnostics& diagnostics);

// Adds the PNG of an Argb32 picture (named by TexImageSuffix) and its description, which
// then says that the export wrote a PNG, to an export's result; an error and neither file
// when no PNG can be made of it.
void AddPngExport(const ImageBuffer& picture, std::string description, ConversionResult& result,
                  const ConvertOptions& options);

// Whether the description says the export wrote a PNG.
bool DescriptionNamesPng(std::string_view description);

// Which of the image the export writes (exportedName, a DDS or TGA) and a PNG of the same
// texture to import, so that the two are never mixed: the one that is there, or of two the
// newer, or the one the description names when they are as new. Says which when both
// are there.
std::string ChooseImageToImport(const std::string& exportedName, const std::string& pngName,
                                std::string_view description, Diagnostics& diagnostics);

// The description written beside the image; false after an error when it is missing.
bool ReadDescriptionOfImage(const std::string& imageName, const std::string& descriptionName,
                            const std::string& texPath, std::string& text, Diagnostics& diagnostics);

// The first step of both TEX imports: finds the image named first in companionPaths (as
// TexCompanionPaths lists them) or the PNG for input.resourcePath, as ChooseImageToImport
// chooses, and starts input.files with its description; false, with the reason in
// diagnostics, when there is nothing to import. imageName is the image to import.
bool StartTexImport(const std::vector<std::string>& companionPaths, ImportInput& input, std::string& imageName,
                    Diagnostics& diagnostics);

// Whether an image to import is a PNG, by its name.
bool IsPngName(const std::string& imageName);

// The PNG as a Float4 picture; false after an error naming it when it is missing or not a
// PNG that can be read.
bool ReadPngPicture(const ImportedFile& png, Diagnostics& diagnostics, ImageBuffer& picture, int workers);
