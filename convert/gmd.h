// GMD message files and their editable text form.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/conversion_output.h"

// Whether a text is a GMD text: its first line holds "GMD" (after a byte order mark, say,
// and whatever ends the line).
bool IsGmdText(std::string_view text);

// The text is named after the GMD file's base name with this added.
constexpr const char* kGmdTextSuffix = ".txt";

// The text form of a GMD file held in memory, named baseName.txt. Every outcome is a
// message; a damaged file gives no text at all.
ConversionResult ExportGmdText(const ExportInput& input);

// The text's name: folder\name.txt, or name.txt without a folder.
std::string GmdTextPath(const std::string& folder, const std::string& name);

// Reads name.txt for ImportGmdText, as GmdImportPaths names it; false when there is none.
std::vector<std::string> GmdImportPaths(const std::string& baseName, const std::string& gmdPath,
                                        const ConvertOptions& options);
bool ReadGmdImport(const std::string& baseName, ImportInput& input, Diagnostics& diagnostics);
// The GMD file rebuilt from its text (files: name.txt), to be written as name.new and then
// renamed over the GMD file.
ConversionResult ImportGmdText(const ImportInput& input);

// Builds a complete GMD image (its length is the image's size) from the text form. False,
// after an error, for a text that is not a GMD text (its first line has no "GMD", or it has
// no VERSION line) or names a version that can't be written; textPath is for messages.
bool ParseGmdText(std::string_view text, Platform platform, const std::string& textPath, Diagnostics& diagnostics,
                  std::vector<uint8_t>& image);

// "TEXT", four or more decimal digits (positions from 10000 on take more), then "=".
bool IsTextKeyLine(std::string_view line);
