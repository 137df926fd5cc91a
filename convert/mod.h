// MOD model headers and mesh records as a text for reading; two mesh fields can be
// edited there and patched back into the model.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/conversion_output.h"

// Whatever the entry's type name is written in, the text is named baseName.mod.txt.
constexpr const char* kModTextSuffix = ".mod.txt";

// The text of the MOD file in the input.
ConversionResult ExportModText(const ExportInput& input);

// The MOD file with its mesh records patched from its text (files: path.txt and the MOD
// file itself, as ModImportPaths names them).
ConversionResult ImportModText(const ImportInput& input);
std::vector<std::string> ModImportPaths(const std::string& baseName, const std::string& path,
                                        const ConvertOptions& options);

// Reads the text and, when there is one, the MOD file for ImportModText.
bool ReadModImport(const std::string& baseName, ImportInput& input, Diagnostics& diagnostics);
