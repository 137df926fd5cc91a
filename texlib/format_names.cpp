#include "texlib/format_names.h"

#include "common/portability.h"

namespace {

// Only the rows whose codes the converters can reach or derive from the pixel layouts
// they load; the lookup goes in table order, so the missing rows change nothing for them.
constexpr FormatNameEntry kFormatNames[] = {
    {"D3DFMT_UNKNOWN", 0xFFFFFFFF},  {"D3DFMT_DXT1", 0x1A200152},     {"D3DFMT_DXT2", 0x1A200153},
    {"D3DFMT_DXT3", 0x1A200153},     {"D3DFMT_DXT4", 0x1A200154},     {"D3DFMT_DXT5", 0x1A200154},
    {"D3DFMT_A8", 0x04900102},       {"D3DFMT_L8", 0x28000102},       {"D3DFMT_R5G6B5", 0x28280144},
    {"D3DFMT_X1R5G5B5", 0x28280143}, {"D3DFMT_A1R5G5B5", 0x18280143}, {"D3DFMT_A4R4G4B4", 0x1828014F},
    {"D3DFMT_X4R4G4B4", 0x2828014F}, {"D3DFMT_A8L8", 0x0800014A},     {"D3DFMT_A8R8G8B8", 0x18280186},
    {"D3DFMT_X8R8G8B8", 0x28280186}, {"D3DFMT_DXT5A", 0x1A20017B},    {"D3DFMT_CTX1", 0x1A20017C},
};

constexpr std::string_view kPrefix = "D3DFMT_";

}  // namespace

std::span<const FormatNameEntry> FormatNameTable() { return kFormatNames; }

int FindFormatName(std::string_view suffix) {
  for (std::size_t row = 0; row < std::size(kFormatNames); ++row) {
    const std::string_view name = kFormatNames[row].name;
    if (EqualsNoCase(name.substr(kPrefix.size()), suffix)) return static_cast<int>(row);
  }
  return -1;
}
