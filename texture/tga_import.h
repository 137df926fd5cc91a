// TGA to TEX for Xbox 360 textures: the edited image becomes every mip level of the
// texture, behind the TEX file's existing header.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/conversion_output.h"

// What the description written beside an exported TGA selects.
struct TgaImportSettings {
  uint32_t width = 0;
  uint32_t height = 0;
  int64_t formatCode = -1;  // -1 until a "Format" line selects one
  std::string formatName;
  uint32_t levels = 1;
  int64_t typeByte = -1;  // -1 without a "Textype" line
};

// Fills the settings from the description; false, with the defaults, when its first line
// does not contain "TEX".
bool ParseTgaDescription(std::string_view text, TgaImportSettings& settings);

// Reads "<base>.txt", the TEX file and "<base>.tga" ("<base>-ext.tga" under
// -renameconvtex) for ImportTgaTex; TgaImportPaths names what it looks at.
std::vector<std::string> TgaImportPaths(const std::string& baseName, const std::string& texPath,
                                        const ConvertOptions& options);
bool ReadTgaImport(const std::string& baseName, ImportInput& input, Diagnostics& diagnostics);

// The TEX file with its image data rebuilt from the edited image. The new levels go into
// the TEX's existing layout, so an image or description that does not match its header is
// refused with an error (files: the description,
// the TEX file, then the image or as much of its start as a TGA of the TEX's size can use).
// The new levels keep the TEX's bytes up to its first mip level's offset.
ConversionResult ImportTgaTex(const ImportInput& input);
