// Console format names and their (tiled) format codes, in the engine's table order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

struct FormatNameEntry {
  const char* name;  // "D3DFMT_..." form
  uint32_t code;     // tiled code; clear bit 8 for the "D3DFMT_LIN_" form
};

std::span<const FormatNameEntry> FormatNameTable();

// Row of the first entry whose name without its "D3DFMT_" prefix equals `suffix`,
// ignoring letter case; -1 when none does.
int FindFormatName(std::string_view suffix);
