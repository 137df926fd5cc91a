// TEX to TGA for Xbox 360 textures: the top level is untiled, decoded to 32-bit ARGB and
// written as a TGA image, with a TexDescription of what the import needs to rebuild it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/conversion_output.h"
#include "texture/xbox_tex_header.h"

// The size of the TGA header the export writes.
constexpr std::size_t kTgaHeaderSize = 18;

struct TgaExport {
  std::vector<uint8_t> tga;  // header and pixels
  std::string description;
};

// The export in memory. False, after its message (none for a file that is not a
// big-endian TEX), when there is nothing to write.
bool ConvertTexToTga(const uint8_t* content, std::size_t size, const std::string& baseName, TexVersion version,
                     Diagnostics& diagnostics, TgaExport& result, int workers = 1);

// The image and its description, named by TexImageSuffix and kTexDescriptionSuffix.
ConversionResult ExportTexTga(const ExportInput& input);
