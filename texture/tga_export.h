// TEX to TGA for Xbox 360 textures: the top level is untiled, decoded to 32-bit ARGB and
// written as a TGA image, with a TexDescription of what the import needs to rebuild it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What the export reads from a big-endian TEX header, in either layout.
struct XboxTexInfo {
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t mipCount = 0;
  uint8_t typeByte = 0;
  uint32_t offset0 = 0;       // file offset of the top level
  uint32_t offset1 = 0;       // and of the next one, when there is one
  uint32_t formatCode = 0;    // linear (untiled) console code of the image data
  uint32_t rowPitch = 0;      // bytes per row of elements in the untiled copy
  uint32_t elementPitch = 0;  // bytes per block or pixel
  std::size_t bufferSize = 0;
  uint32_t widthInElements = 0;
  uint32_t heightInElements = 0;
};

// The size of the TGA header the export writes.
constexpr std::size_t kTgaHeaderSize = 18;

struct TgaExport {
  std::vector<uint8_t> tga;  // header and pixels
  std::string description;
};

// Writes "<base>.tga" and "<base>.txt", inside the folder unless it is empty. The header
// layout follows RunSettings.texVersion. A file that is not a big-endian TEX is skipped
// without a message; every other outcome is reported by a message.
void ExportTexToTga(const uint8_t* content, std::size_t size, const std::string& baseName, const std::string& folder);

// The export in memory. False, after its message (none for a file that is not a
// big-endian TEX), when there is nothing to write.
bool ConvertTexToTga(const uint8_t* content, std::size_t size, const std::string& baseName, TgaExport& result);
