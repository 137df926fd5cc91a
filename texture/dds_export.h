// TEX to DDS for PC and PlayStation 3 textures: a DDS header in front of the TEX image
// data, copied unchanged, and a TexDescription of the header fields the DDS cannot hold.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/conversion_output.h"
#include "texture/dds_header.h"

struct DdsExport {
  std::array<uint8_t, kDdsHeaderSize> header{};
  const uint8_t* image = nullptr;  // the TEX bytes after its header, all levels
  std::size_t imageSize = 0;
  std::string description;
};

// The export in memory. False, after its message (none for a file that is not a TEX of
// this byte order), when there is nothing to write.
bool ConvertTexToDds(const uint8_t* content, std::size_t size, const std::string& baseName, bool bigEndian,
                     TexVersion version, Diagnostics& diagnostics, DdsExport& result);

// The image and its description, named by TexImageSuffix and kTexDescriptionSuffix; the
// TEX is big-endian on PlayStation 3.
ConversionResult ExportTexDds(const ExportInput& input);
