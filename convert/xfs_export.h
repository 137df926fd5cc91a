// XFS to XML and a text dump of its definitions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/byte_reader.h"
#include "common/conversion_output.h"
#include "convert/xfs_model.h"

// An XFS file held in memory with its definitions decoded.
struct XfsDocument {
  std::string name;  // the file's path without extension, for messages
  XfsHeader header;
  uint32_t headerSize = 0;
  std::vector<XfsStructDef> structs;
  const uint8_t* data = nullptr;
  std::size_t length = 0;
  Diagnostics* diagnostics = nullptr;  // where its errors go
};

// The dump and the XML of the XFS file in the input. A file whose data can't be read
// gives the XML's name as stale, since an older one would no longer match it.
ConversionResult ExportXfsFiles(const ExportInput& input);

// Writes the member elements of one struct from the read position (which it advances) at
// the given nesting level; false after its error.
bool WriteXfsMembers(std::string& output, const XfsDocument& data, ByteReader& position, uint32_t structIndex,
                     int level);

// Decodes the header, struct table and member definitions; false after its error.
bool ReadXfsDefinitions(XfsDocument& document);

// The text dump of the header and the definitions.
std::string FormatXfsDump(const XfsDocument& document);
