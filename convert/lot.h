// LOT placement files to an editable text and back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/conversion_output.h"

// The text is named after the LOT file's whole name with this added.
constexpr const char* kLotTextSuffix = ".txt";

// The text of the LOT file, named baseName.namePart.txt; a LOT file that can't be described
// gives the text's name as stale, since an older text would no longer match it.
ConversionResult ExportLotText(const ExportInput& input);
std::string LotTextSuffix(const std::string& extension);

// The LOT file rebuilt from its text (files: path.txt, as LotImportPaths names it).
ConversionResult ImportLotText(const ImportInput& input);
std::vector<std::string> LotImportPaths(const std::string& baseName, const std::string& path,
                                        const ConvertOptions& options);

// Reads the text for ImportLotText.
bool ReadLotImport(const std::string& baseName, ImportInput& input, Diagnostics& diagnostics);

// Appends the readable name of an enemy type identifier, or nothing for other types.
void WriteEnemyComment(const std::string& typeName, std::string& output);
