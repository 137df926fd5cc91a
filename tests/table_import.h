// The import of one row of the converter table, run as the packing pass runs it.
#pragma once
#include <stdexcept>
#include <string>

#include "formats/format_table.h"

inline const FormatRow& FormatRowNamed(const std::string& rowName) {
  for (const FormatRow& row : FormatTable())
    if (row.name == rowName) return row;
  throw std::invalid_argument("no row " + rowName);
}

// platform Unset: the run's platform.
inline bool ImportThroughRow(Log& log, const RunOptions& settings, const std::string& rowName,
                             const std::string& baseName, const std::string& resourcePath,
                             Platform platform = Platform::Unset) {
  ConvertOptions options = ConvertOptionsOf(settings);
  if (platform != Platform::Unset) options.platform = platform;
  return ImportWithRow(FormatRowNamed(rowName), baseName, resourcePath, options, log);
}
