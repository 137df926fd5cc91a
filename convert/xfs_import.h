// XML and text dump back to XFS.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/byte_reader.h"
#include "common/conversion_output.h"
#include "convert/xfs_model.h"
#include "convert/xfs_xml_reader.h"

// Working state of one import.
struct XfsImport {
  std::string path;  // the XFS file, for messages
  XfsHeader header;
  std::vector<XfsStructDef> structs;
  std::unordered_map<uint32_t, int> firstStructWithHash;  // filled once the definitions are read
  XfsXmlText xml;
  ByteWriter data;  // the data section being built
  uint16_t instanceCounter = 0;
  int depth = 0;                       // instances being built, for the nesting limit
  Diagnostics* diagnostics = nullptr;  // where its errors go
};

constexpr int kNoStruct = -1;

// The XFS file rebuilt from its XML and dump (files: path.xml and path.txt, as
// XfsImportPaths names them).
ConversionResult ImportXfsTexts(const ImportInput& input);
std::vector<std::string> XfsImportPaths(const std::string& baseName, const std::string& path,
                                        const ConvertOptions& options);

// Reads the XML and the dump for ImportXfsTexts; false for a path too long to name them.
bool ReadXfsImport(const std::string& baseName, ImportInput& input, Diagnostics& diagnostics);

// Finds the root element in the XML text and builds the data section from its content, each
// element ending where its start tag, its count or its struct says, and nothing but
// comments after the root; false on failure.
bool ReadXfsXml(XfsImport& import);

// Indexes the definitions by hash for FindStructByHash.
void IndexStructHashes(XfsImport& import);

// The first struct whose hash is the number in text, or kNoStruct.
int FindStructByHash(const XfsImport& import, const std::string& text);
