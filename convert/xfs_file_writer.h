// Lays out and assembles a whole XFS file from header values, definitions and a data section.
#pragma once
#include <cstdint>
#include <vector>

#include "convert/xfs_model.h"

// Definitions follow the struct offset table; member names follow the definitions, a name
// already placed (compared exactly) being shared; the data starts at the next multiple of 4.
// An unknown version is written with the 24-byte header and sets unfamiliarVersion.
std::vector<uint8_t> AssembleXfsFile(const XfsHeader& header, const std::vector<XfsStructDef>& structs,
                                     const std::vector<uint8_t>& dataSection, bool& unfamiliarVersion);
